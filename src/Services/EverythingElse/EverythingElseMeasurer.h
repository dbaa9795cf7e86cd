#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "Models/CommandLineTools.h"
#include "Models/EverythingElse.h"
#include "Utilities/EventStream.h"

namespace vantorel {

// Turns the root plan into sizes: announces the roots, the command-line
// tool folders and the system's share, then measures at most three roots at
// once without leaving their volume and delivers each root's result in plan
// order, with progress per sizing chunk as it comes. Reads only.
class EverythingElseMeasurer {
public:
    // What the measurer asks of the rest of the machine.
    struct Environment {
        // The script-installed tools of the home folder.
        std::function<std::vector<CommandLineToolInstall>(const std::filesystem::path& home)> pairedInstalls;
        // The bytes the system itself takes on the home's volume; none when
        // unknown.
        std::function<std::optional<int64_t>(const std::filesystem::path& home)> systemVolumeUsedBytes;

        static Environment live();
    };

    explicit EverythingElseMeasurer(Environment environment = Environment::live());

    // Each absent argument is found by the measurer itself: the user's home,
    // Steam's libraries on the home's volume, the users folder (the home's
    // parent) and the other homes in it.
    EventStream<EverythingElseMeasureEvent> measureStream(
        ScanAccess access, std::optional<std::filesystem::path> home = std::nullopt,
        std::optional<std::vector<std::filesystem::path>> steamLibraries = std::nullopt,
        std::optional<std::vector<std::filesystem::path>> otherUserHomes = std::nullopt,
        std::optional<std::filesystem::path> usersFolder = std::nullopt, bool readsSystemVolume = true) const;

    // The same run over roots already planned.
    EventStream<EverythingElseMeasureEvent> measureStream(ScanAccess access, const std::filesystem::path& home,
                                                          std::vector<EverythingElseMeasureRoot> roots,
                                                          bool readsSystemVolume) const;

    // `diskutil`'s bytes in use on the start-up volume, or else the space of
    // the system folders that share the home's device.
    static std::optional<int64_t> systemVolumeUsedBytes(const std::filesystem::path& home);
    static std::optional<int64_t> diskutilUsedBytes();
    // "CapacityInUse" of `diskutil info -plist /`.
    static std::optional<int64_t> parseSystemVolumeUsedBytes(std::string_view data);
    // The allocated size of those of `folders` on the home's device; none
    // when none of them is.
    static std::optional<int64_t> systemShareBytes(const std::filesystem::path& home,
                                                   const std::vector<std::filesystem::path>& folders);
    static const std::vector<std::filesystem::path>& systemShareFolders();

    // The games of a library's "steamapps/common" folder, in manifest name
    // order.
    static std::vector<SteamGame> steamGames(const std::filesystem::path& commonFolder);
    // The libraries Steam lists that lie on the home's volume.
    static std::vector<std::filesystem::path> steamLibraries(const std::filesystem::path& home, ScanAccess access);
    static std::vector<std::filesystem::path> otherUserHomes(const std::filesystem::path& home,
                                                             const std::filesystem::path& usersFolder);

private:
    static void run(const Environment& environment, ScanAccess access, const std::filesystem::path& home,
                    const std::vector<EverythingElseMeasureRoot>& roots, bool readsSystemVolume,
                    EventStream<EverythingElseMeasureEvent>::Sink& sink);

    Environment environment_;
};

}  // namespace vantorel
