#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Models/OverviewBreakdown.h"
#include "Models/ScanAccess.h"
#include "Platform/Clock.h"

// The measurement of the disk space no other category claims, as the store
// publishes it. Plain values and the rules that fold a run's events into
// them; the measurer and the breakdown belong to the disk map of everything
// else.
namespace vantorel {

// The page shown on the overview tab.
enum class OverviewPage { summary, everythingElse };

// Where the disk map's measurement stands, as the screens show it.
enum class EverythingElsePhase { notMeasured, waiting, measuring, ready };

// The groups of unclaimed space, in their order. The first eight are
// measured by walking folders; their order is also the claim priority
// between groups.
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

// Where a group's space sits, for the page's four figures.
enum class EverythingElseBucket { managedInApps, yourFiles, leftAlone, managedByMacOS };

namespace EverythingElseGroups {
const std::vector<EverythingElseGroup>& all();
// The eight groups whose bytes come from walking folders, in order.
const std::vector<EverythingElseGroup>& measured();
bool isMeasured(EverythingElseGroup group);
EverythingElseBucket bucket(EverythingElseGroup group);
std::string_view rawValue(EverythingElseGroup group);
std::optional<EverythingElseGroup> fromRawValue(std::string_view raw);

const std::vector<EverythingElseBucket>& allBuckets();
// The bucket's groups in group order.
std::vector<EverythingElseGroup> groups(EverythingElseBucket bucket);
std::string_view rawValue(EverythingElseBucket bucket);
}  // namespace EverythingElseGroups

// One planned root of the measurement.
struct EverythingElseMeasureRoot {
    // children: each immediate child folder listed on its own, loose files
    // counted together; whole: the root as one folder; hiddenChildren: only
    // the dot-named children; childrenExcept: like children, without the
    // children whose lower-cased name is in `exceptNames` (another root or
    // category measures them) and without loose files.
    enum class Kind { children, whole, hiddenChildren, childrenExcept };

    EverythingElseGroup group = EverythingElseGroup::otherApps;
    std::filesystem::path url;
    Kind kind = Kind::whole;
    bool isLockedWithoutAccess = false;
    // Lower-case names; only a childrenExcept root has any.
    std::set<std::string> exceptNames;

    // The root's path in normal form, as every comparison with folder paths
    // uses it.
    std::string path() const { return OverviewSizedItem::normalized(url.string()); }

    bool operator==(const EverythingElseMeasureRoot&) const = default;
    auto operator<=>(const EverythingElseMeasureRoot&) const = default;
};

// A root once measured: its listed folders and the loose bytes beside them
// (for a root measured whole, its whole size).
struct EverythingElseMeasuredRoot {
    EverythingElseMeasureRoot root;
    std::vector<OverviewSizedItem> folders;
    int64_t looseFileBytes = 0;

    EverythingElseMeasuredRoot() = default;
    // Negative loose bytes count as none.
    EverythingElseMeasuredRoot(EverythingElseMeasureRoot root, std::vector<OverviewSizedItem> folders,
                               int64_t looseFileBytes);
    EverythingElseMeasuredRoot(EverythingElseMeasureRoot root, int64_t totalBytes)
        : EverythingElseMeasuredRoot(std::move(root), {}, totalBytes) {}

    int64_t totalBytes() const;

    bool operator==(const EverythingElseMeasuredRoot&) const = default;
};

struct SteamGame {
    std::string appID;
    std::string name;
    std::string installPath;  // normal form

    bool operator==(const SteamGame&) const = default;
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

// One run of the measurement: what was planned and what became of each root.
struct EverythingElseMeasurement {
    ScanAccess access = ScanAccess::limited;
    std::vector<EverythingElseMeasureRoot> plannedRoots;
    std::vector<EverythingElseMeasuredRoot> measuredRoots;  // in the order applied
    std::vector<EverythingElseMeasureRoot> lockedRoots;
    std::vector<EverythingElseMeasureRoot> skippedRoots;
    std::map<EverythingElseMeasureRoot, double> rootProgress;  // 0...1, roots under way
    std::optional<int64_t> macOSBytes;
    std::map<std::string, SteamGame> steamGames;          // by install path
    std::map<std::string, std::string> commandLineTools;  // install path to tool name
    // Set by the store when the run's stream ends; events never change them.
    bool isComplete = false;
    std::optional<Date> completedAt;

    EverythingElseMeasurement() = default;
    explicit EverythingElseMeasurement(ScanAccess access) : access(access) {}

    void apply(const EverythingElseMeasureEvent& event);

    // Whether the group's figure is final: a group without folders only once
    // the run is complete, a measured group once each of its planned roots
    // is done (nothing planned yet: not finished).
    bool hasFinished(EverythingElseGroup group) const;
    // Whether any of the group's roots was locked.
    bool isLocked(EverythingElseGroup group) const;
    // A root is done once it was locked, skipped or measured.
    bool isDone(const EverythingElseMeasureRoot& root) const;
    int finishedRootCount() const;
    // The measured groups that have a planned root, in group order.
    std::vector<EverythingElseGroup> plannedGroups() const;
    int finishedGroupCount() const;
    // The first planned root not done yet.
    std::optional<EverythingElseMeasureRoot> currentRoot() const;
    // How far the walk has come, 0...1, counting the current root's progress.
    double walkFraction() const;
    // What the walk cannot pass before the current root ends.
    double walkCeiling() const;

    // A copy without the measured roots and folders whose paths `drops`
    // accepts; a root keeps its loose bytes whatever is dropped inside it.
    EverythingElseMeasurement droppingFolders(const std::function<bool(const std::string&)>& drops) const;

    bool operator==(const EverythingElseMeasurement&) const = default;
};

}  // namespace vantorel
