#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Models/OverviewBreakdown.h"
#include "Models/ScanAccess.h"
#include "Platform/Clock.h"

// The measurement of the disk space no other category claims, as the store
// publishes it. Plain values; the measurer and the breakdown belong to the
// disk map of everything else.
namespace vantorel {

// The page shown on the overview tab.
enum class OverviewPage { summary, everythingElse };

// The groups of unclaimed space, in their order.
enum class EverythingElseGroup {
    otherApps,
    mediaLibraries,
    mailAndMessages,
    protectedCaches,
    developer,
    appData,
    documents,
    otherUsers,
    trash,
    macOS,
    systemData,
};

// One planned root of the measurement.
struct EverythingElseMeasureRoot {
    enum class Kind { children, whole, hiddenChildren };

    EverythingElseGroup group = EverythingElseGroup::otherApps;
    std::filesystem::path url;
    Kind kind = Kind::whole;
    bool isLockedWithoutAccess = false;

    bool operator==(const EverythingElseMeasureRoot&) const = default;
    auto operator<=>(const EverythingElseMeasureRoot&) const = default;
};

// A root once measured: its listed folders and the loose bytes beside them.
struct EverythingElseMeasuredRoot {
    EverythingElseMeasureRoot root;
    std::vector<OverviewSizedItem> folders;
    int64_t looseFileBytes = 0;

    bool operator==(const EverythingElseMeasuredRoot&) const = default;
};

struct SteamGame {
    std::string appID;
    std::string name;
    std::string installPath;

    bool operator==(const SteamGame&) const = default;
};

// One run of the measurement: what was planned and what became of each root.
struct EverythingElseMeasurement {
    ScanAccess access = ScanAccess::limited;
    std::vector<EverythingElseMeasureRoot> plannedRoots;
    std::vector<EverythingElseMeasuredRoot> measuredRoots;
    std::vector<EverythingElseMeasureRoot> lockedRoots;
    std::vector<EverythingElseMeasureRoot> skippedRoots;
    std::map<EverythingElseMeasureRoot, double> rootProgress;
    std::optional<int64_t> macOSBytes;
    std::map<std::string, SteamGame> steamGames;          // by install path
    std::map<std::string, std::string> commandLineTools;  // install path to tool name
    bool isComplete = false;
    std::optional<Date> completedAt;

    bool operator==(const EverythingElseMeasurement&) const = default;
};

namespace EverythingElseMeasureEvents {
struct Planned {
    std::vector<EverythingElseMeasureRoot> roots;
    bool operator==(const Planned&) const = default;
};
struct Skipped {
    EverythingElseMeasureRoot root;
    bool locked = false;
    bool operator==(const Skipped&) const = default;
};
struct Progress {
    EverythingElseMeasureRoot root;
    double fraction = 0;
    bool operator==(const Progress&) const = default;
};
struct Measured {
    EverythingElseMeasuredRoot root;
    bool operator==(const Measured&) const = default;
};
struct MacOS {
    int64_t bytes = 0;
    bool operator==(const MacOS&) const = default;
};
struct SteamGames {
    std::vector<SteamGame> games;
    bool operator==(const SteamGames&) const = default;
};
struct CommandLineTools {
    std::map<std::string, std::string> tools;
    bool operator==(const CommandLineTools&) const = default;
};
}  // namespace EverythingElseMeasureEvents

using EverythingElseMeasureEvent =
    std::variant<EverythingElseMeasureEvents::Planned, EverythingElseMeasureEvents::Skipped,
                 EverythingElseMeasureEvents::Progress, EverythingElseMeasureEvents::Measured,
                 EverythingElseMeasureEvents::MacOS, EverythingElseMeasureEvents::SteamGames,
                 EverythingElseMeasureEvents::CommandLineTools>;

}  // namespace vantorel
