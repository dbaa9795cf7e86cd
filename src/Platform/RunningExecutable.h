#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

// The program's own file, as the kernel names it. The application's
// executables lie side by side in one bundle:
// <bundle>/Contents/MacOS/<executable>.
namespace vantorel::RunningExecutable {

// The running executable with its links resolved; none when the system does
// not say.
inline std::optional<std::filesystem::path> path() {
    std::error_code error;
    auto resolved = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return resolved;
}

// An executable of this bundle by its name; empty when the running one is
// unknown.
inline std::filesystem::path sibling(const std::filesystem::path& name) {
    const auto self = path();
    return self ? self->parent_path() / name : std::filesystem::path{};
}

// The bundle the program runs from; empty when unknown.
inline std::filesystem::path bundle() {
    const auto self = path();
    return self ? self->parent_path().parent_path().parent_path() : std::filesystem::path{};
}

}  // namespace vantorel::RunningExecutable
