#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vantorel::fixtures {

// What flatpak deployed in an installation's "app/<id>" folder: an
// application, or a runtime that was put there.
enum class FlatpakKind { application, runtime };

// The deployment's metadata, as flatpak writes it, under whatever
// "current/active" already is (plain folders or flatpak's links); the
// folders are made when missing. Answers the metadata file.
inline std::filesystem::path writeFlatpakMetadata(const std::filesystem::path& appFolder,
                                                  FlatpakKind kind = FlatpakKind::application) {
    const auto active = appFolder / "current/active";
    std::filesystem::create_directories(active);
    const std::string id = appFolder.filename().string();
    std::ofstream(active / "metadata") << (kind == FlatpakKind::application
                                               ? "[Application]\nname=" + id +
                                                     "\nruntime=org.example.Platform/x86_64/23.08\n"
                                               : "[Runtime]\nname=" + id + "\nruntime=" + id + "/x86_64/23.08\n");
    return active / "metadata";
}

}  // namespace vantorel::fixtures
