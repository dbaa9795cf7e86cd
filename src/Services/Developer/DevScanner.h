#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <memory>
#include <stop_token>
#include <utility>

#include "Models/DeveloperFindings.h"
#include "Models/SafetyInfo.h"
#include "Models/ScanAccess.h"
#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"
#include "Services/DevPolicies/ProjectArtifactCatalog.h"
#include "Services/Developer/ProjectActivityPolicy.h"
#include "Services/Simulators/DeviceListingOnce.h"
#include "Utilities/EventStream.h"
#include "Utilities/FileIdentity.h"

namespace vantorel {

// One row of the developer-tool catalog: the name shown for it and the
// folders (or files) it may cover. The paths are candidates; the developer
// scan drops those that do not exist or may not be offered.
struct DevCacheDefinition {
    std::string label;
    std::vector<std::filesystem::path> paths;

    bool operator==(const DevCacheDefinition&) const = default;
};

// The developer scanner: two streams of findings, the developer-tool rows
// (with their sizes, simulator devices and runtimes) and the projects with
// their rebuildable folders. What it claims is decided by its catalog of
// developer-tool caches and downloads, which every call rebuilds from the
// current home folder (PlatformRoots::current()). A scanner keeps no state
// between scans; each stream holds it weakly, so a released scanner ends a
// stream that has not started its work.
class DevScanner : public std::enable_shared_from_this<DevScanner> {
public:
    using Sink = EventStream<DeveloperScanEvent>::Sink;

    // A source of leftover definitions asked after the catalog, in order.
    struct DefinitionSource {
        std::function<std::vector<DevCacheDefinition>(const std::filesystem::path& home, ScanAccess access, Date now)>
            definitions;
        bool needsFullAccess = false;
    };
    // A child of the developer-tool scan that sends its own events
    // (simulator devices, simulator runtimes). Both children of one scan
    // share its device listing, so the simulator tool lists devices once.
    using ChildScan = std::function<void(ScanAccess access, Date now, DeviceListingOnce& deviceListing, Sink& sink)>;

    struct Dependencies {
        std::vector<DefinitionSource> leftoverSources;
        ChildScan simulators;
        ChildScan runtimes;
        // Makes each scan's device listing; none: the simulator tool's.
        std::function<std::shared_ptr<DeviceListingOnce>()> deviceListing;
        std::shared_ptr<const Clock> clock;            // none: Clock::shared()
        std::shared_ptr<const UserDefaults> defaults;  // none: the standard user defaults
    };
    // The sources of this machine: the simulator tool for devices and
    // runtimes, and the leftover policies.
    static Dependencies liveDependencies();
    // What tools leave behind, in the order the scan asks: editor workspace
    // data, old command-line versions, old tool versions, unused browser
    // builds, then (with full access only) agent worktrees and leftovers.
    static std::vector<DefinitionSource> liveLeftoverSources();
    static std::shared_ptr<DevScanner> make(Dependencies dependencies = liveDependencies());

    // The developer-tool stream: every row first (without sizes), then, at
    // the same time, the rows' sizes, the simulator devices and the runtimes.
    EventStream<DeveloperScanEvent> scanDevToolsStream(ScanAccess access);
    // The projects stream: one group per project with something to offer.
    EventStream<DeveloperScanEvent> discoverProjectsStream(ScanAccess access);

    // ---- Developer-tool rows ------------------------------------------

    struct DevToolSizeJob {
        std::string toolID;
        std::string toolLabel;
        std::vector<std::filesystem::path> paths;
        bool operator==(const DevToolSizeJob&) const = default;
    };
    struct Placeholders {
        std::vector<DevTool> rows;
        std::vector<DevToolSizeJob> jobs;
    };
    // Every definition's paths that are readable under `access`, exist, are
    // offered by the deletion policy and not excluded, as merged rows.
    Placeholders scanGlobalCachePlaceholders(ScanAccess access) const;
    static DevTool placeholderRow(const std::string& label, const std::vector<std::filesystem::path>& keptPaths);
    // One row per definition key, largest first (a stable order at equal sizes).
    static std::vector<DevTool> groupDevToolsByDefinitionKey(const std::vector<DevTool>& rows);
    static DevTool mergeDevTools(const std::string& definitionKey, const std::vector<DevTool>& members);
    static ReinstallSafetyStatus reinstallRollup(const std::vector<std::filesystem::path>& paths);
    // Measures every job's paths in one batch, then sends one size event per
    // job; nothing after the sink's stop.
    static void runDevToolSizeJobs(const std::vector<DevToolSizeJob>& jobs, Sink& sink);

    // ---- Projects -----------------------------------------------------

    // One entry of a folder listing as the walk reads it.
    struct ListingEntry {
        std::string name;
        bool isDirectory = false;
        bool isSymbolicLink = false;
        bool valuesRead = true;
    };
    // What the walk read of a project root while it had the folder open: its
    // identity and its entries. Collecting the project's artefacts answers
    // its look-ups from them instead of asking the disk again.
    struct FolderSeen {
        std::optional<FileIdentity> identity;
        std::vector<ListingEntry> entries;
    };
    struct ProjectCandidate {
        std::filesystem::path root;
        std::vector<ProjectType> types;
        // None for a candidate handed in: every look-up goes to the disk.
        std::shared_ptr<const FolderSeen> seen = nullptr;
        // The same project, whatever the walk saw of it.
        bool operator==(const ProjectCandidate& other) const { return root == other.root && types == other.types; }
    };
    // The home folder and its standard user folders (Desktop, Documents,
    // Downloads, ..., and the names the user's folder settings give them):
    // markers lying loose in them are stray files, never a project, so
    // nothing of them is offered. The folders below them are projects like
    // any other. Read once per discovery: asking costs no file-system call
    // once the folder's identity is known.
    class NonProjectFolders {
    public:
        explicit NonProjectFolders(const std::filesystem::path& home);
        bool contains(const std::filesystem::path& folder) const;
        // By the folder's standardized path and its identity, when known.
        bool contains(const std::string& standardized, const std::optional<FileIdentity>& identity) const;

    private:
        std::set<std::string> paths_;
        std::set<FileIdentity> identities_;
    };
    struct ProjectListingFilter {
        int staleDays = 180;  // 0: the setting is off
        Date now{};
        ProjectActivityPolicy::LiveContext live;
        long activityEntryLimit = 20000;
        // Read once for a whole discovery; none: read again for each project.
        std::shared_ptr<const NonProjectFolders> nonProjectFolders;
    };
    struct SizedArtifactIntermediate {
        DeletableArtifactKind kind = DeletableArtifactKind::nodeModules;
        std::filesystem::path path;
        std::filesystem::path projectRoot;
        SafetyInfo safetyInfo;
        ReinstallSafetyStatus reinstallSafety = ReinstallSafetyStatus::notApplicable;
    };
    struct RootsFound {
        std::vector<ProjectCandidate> roots;
        long directoriesWalked = 0;
    };
    using DirectoryCallback = std::function<void(const std::filesystem::path&)>;
    using GroupCallback = std::function<void(const ProjectGroup&)>;
    using GroupSizer = std::function<std::pair<std::optional<ProjectGroup>, int>(
        const ProjectCandidate& candidate, ScanAccess access, const ProjectListingFilter& filter)>;
    struct GroupsBuilt {
        std::vector<ProjectGroup> groups;
        int artifactsSized = 0;
    };

    // The home folder, then 31 usual project folders below it.
    static std::vector<std::filesystem::path> projectSearchRoots(const std::filesystem::path& home);
    // Walks the roots (the home folder one level deep, the others to
    // `maxDepth`) for folders with project markers, shortest paths first.
    static RootsFound findProjectRoots(const std::vector<std::filesystem::path>& roots,
                                       const std::filesystem::path& home, ScanAccess access, int maxDepth,
                                       const DirectoryCallback& onDirectory = {}, std::stop_token stop = {});
    // The folder's project types by their markers, sorted by raw value. With
    // a listing a marker is looked up only when its first component is listed;
    // with the folder's open descriptor it is looked up through that.
    static std::vector<ProjectType> projectTypes(const std::filesystem::path& folder,
                                                 const std::optional<std::vector<ListingEntry>>& listing,
                                                 int folderDescriptor = -1);
    static std::vector<ProjectCandidate> firstOfEachProject(const std::vector<ProjectCandidate>& candidates);
    // Walks, then builds the groups of what it found; none once stopped
    // during the walk.
    std::vector<ProjectGroup> discoverProjects(ScanAccess access, int maxDepth,
                                               const std::optional<std::vector<std::filesystem::path>>& roots,
                                               const std::filesystem::path& home, const GroupCallback& onGroup,
                                               const DirectoryCallback& onDirectory = {},
                                               std::stop_token stop = {}) const;
    ProjectListingFilter listingFilter() const;

    // Sizes at most four candidates at once, starting the next as one ends;
    // `onGroup` hears each group as it is made.
    static GroupsBuilt buildProjectGroups(const std::vector<ProjectCandidate>& candidates, ScanAccess access,
                                          const ProjectListingFilter& filter, const GroupCallback& onGroup,
                                          std::stop_token stop = {}, const GroupSizer& sizer = {});
    static std::pair<std::optional<ProjectGroup>, int> sizeProjectGroup(const ProjectCandidate& candidate,
                                                                        ScanAccess access,
                                                                        const ProjectListingFilter& filter);
    // Nothing for the home folder or a user folder, whoever hands it in;
    // `nonProjectFolders` as the discovery read them, none: read for this call.
    // What the walk saw of the candidate answers the look-ups it can decide.
    static std::vector<SizedArtifactIntermediate> collectArtifacts(
        const ProjectCandidate& candidate, ScanAccess access, const NonProjectFolders* nonProjectFolders = nullptr);
    static std::vector<SizedArtifactIntermediate> collectArtifacts(
        const std::filesystem::path& projectRoot, const std::vector<ProjectType>& types, ScanAccess access,
        const NonProjectFolders* nonProjectFolders = nullptr);
    // The text that brings an artefact back. Paths go in single quotes, so
    // the text runs the command in that folder whatever its name holds.
    static std::optional<std::string> reinstallCommand(const ProjectArtifactRule& rule,
                                                       const std::filesystem::path& root);
    // The same, with what `known` knows of the project root not looked up again.
    static std::optional<std::string> reinstallCommandIn(const ProjectArtifactRule& rule,
                                                         const std::filesystem::path& root,
                                                         const KnownFolderItems& known);
    // The path as one POSIX shell word.
    static std::string shellQuoted(const std::string& text);

    // ---- Catalog -------------------------------------------------------

    // The catalog in table order, then the Chromium user-data stores.
    static std::vector<DevCacheDefinition> globalCacheDefinitions();
    static std::vector<DevCacheDefinition> chromiumUserDataCacheDefinitions(const std::filesystem::path& home);

    // The rows whose folder names vary: Gradle daemon leftovers, JetBrains
    // product caches, Ruby gem download caches.
    static std::vector<std::filesystem::path> gradleLeftoverPaths(const std::filesystem::path& home);
    static std::vector<std::filesystem::path> jetBrainsCachePaths(const std::filesystem::path& home);
    // The JetBrains cache folders: the Mac's, and the cache home's on Linux.
    static std::vector<std::filesystem::path> jetBrainsCacheRoots(const std::filesystem::path& home);
    static std::vector<std::filesystem::path> gemDownloadCachePaths(const std::filesystem::path& home);

    // Folders the developer scan owns as a whole although no row lists them.
    static std::vector<std::filesystem::path> claimedRoots(const std::filesystem::path& home);
    // The standardized paths of every catalog row and claimed root: the
    // junk scan never announces one of them, so no folder is offered twice.
    static std::set<std::string> claimedGlobalCachePaths();

    // The explanation key of a row's label; a label without an entry is its
    // own key.
    static const std::map<std::string, std::string, std::less<>>& toolExplanationKeys();

    // The verdict the developer scan gives a row with this label whose
    // override would be stored under `primaryPath`: that override wins, then
    // the explanation of the label's key (one for every Android NDK version,
    // each headed by its own version), else "Not Sure" under the label. An
    // "Xcode Archives" folder without an archive is safe to clean.
    static SafetyInfo automaticSafetyInfo(const std::string& label,
                                          const std::optional<std::filesystem::path>& primaryPath);
    // Whether a folder holds an ".xcarchive" folder at any depth, hidden
    // entries aside.
    static bool folderContainsXCArchive(const std::filesystem::path& folder);

    explicit DevScanner(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

private:
    void runDeveloperScan(ScanAccess access, Sink& sink) const;
    Date now() const;

    Dependencies dependencies_;
};

}  // namespace vantorel
