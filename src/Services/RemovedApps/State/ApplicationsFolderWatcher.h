#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>

#include "Models/InstalledApps.h"
#include "Platform/Descriptor.h"
#include "Platform/FolderWatcher.h"
#include "Services/RemovedApps/ApplicationsFolderIndex.h"
#include "Services/RemovedApps/RemovedAppWatchPolicy.h"
#include "Services/RemovedApps/State/WatchClock.h"

namespace vantorel {

// What a test replaces in the watcher; the defaults are the live ones.
struct ApplicationsFolderWatcherOptions {
    std::shared_ptr<WatchClock> clock{};                      // the live clock when empty
    std::chrono::milliseconds eventLatency{300};              // how long a burst of changes is gathered
    std::filesystem::path home{};                             // the current user's when empty
    std::optional<ApplicationsFolderIndex::Probes> probes{};  // the live ones when empty
};

// Reports app bundles that disappear from the app folders. It indexes the
// bundles under its roots, watches the roots down through ordinary folders,
// reindexes a moment after a change that matters, and reports what the old
// index had and the new one lacks.
//
// It runs in two modes. For the agent it follows each bundle by a handle:
// a vanished bundle is watched for a while and reported only when it sits
// in a Trash or no longer exists, and dropped if it returns or just moved.
// For the application it reports every disappearance at once and hands
// `onChange` the full index after each rebuild.
//
// Used from the main thread. Indexing runs on workers with no shared data;
// work queued by one start is void once `stop` runs, and destroying a
// running watcher stops it. A callback may stop the watcher or schedule its
// deletion, never delete it outright.
class ApplicationsFolderWatcher final : public QObject {
    Q_OBJECT

public:
    using Index = ApplicationsFolderIndex;
    using DepartureKind = RemovedAppWatchPolicy::DepartureKind;

    struct Departure {
        InstalledApp app;                          // the record the previous index held
        std::optional<std::uint64_t> fileNumber;   // the bundle's file number in that index
        bool bundleStillExists = false;            // something is at the bundle's path now
        std::set<std::string> installedBundleIDs;  // lower-cased identifiers of the current index
        std::optional<DepartureKind> kind;         // trashed or deleted when tracking; none otherwise

        bool operator==(const Departure&) const = default;
    };

    using Options = ApplicationsFolderWatcherOptions;

    ApplicationsFolderWatcher(std::vector<std::filesystem::path> roots, bool tracksDestinations,
                              RemovedAppWatchPolicy::FollowTiming timing, Options options = {},
                              QObject* parent = nullptr);
    ~ApplicationsFolderWatcher() override;

    std::function<void(const Departure&)> onDeparture;
    std::function<void(const Index&)> onChange;

    // Builds the first index (reporting nothing), then watches.
    void start();
    // Ends every watch, rebuild, follow and recheck and empties the index.
    void stop();

    bool isStarted() const { return isStarted_; }
    // Started, with the first index built and the watches in place.
    bool isRunning() const { return isRunning_; }
    // Empty until the first build after `start` completes.
    const Index& index() const { return index_; }
    // Some departed bundle is still being followed.
    bool isFollowing() const { return !follows_.empty(); }
    const std::vector<std::filesystem::path>& roots() const { return roots_; }
    // The normalized real paths the watches are placed on, one per root.
    const std::vector<std::string>& rootPaths() const { return rootPaths_; }
    // When the last batch of changes arrived, relevant or not.
    WatchClock::Duration lastActivity() const { return lastActivity_; }

private:
    struct Follow {
        InstalledApp app;
        std::optional<std::uint64_t> fileNumber;
        Descriptor handle;
        WatchClock::Duration startedAt{};
        std::optional<WatchClock::Duration> deletedAt;
        std::uint64_t serial = 0;
    };

    template <typename Result, typename Work, typename Then>
    void offMain(Work work, Then then);

    void openStreams();
    void watchParentsOfMissingRoots(const std::set<std::string>& watched);
    void missingRootChanged(const std::string& rootPath, const std::string& ancestor,
                            const std::set<std::string>& watched);
    void handle(const std::vector<std::string>& paths, bool forced, bool rootChanged);
    void scheduleRescan();
    void rescan(std::uint64_t serial);
    void applyRebuild(const Index& previous, Index current);
    void route(const InstalledApp& app, std::optional<std::uint64_t> fileNumber, Descriptor handle);
    void scheduleFollowRound(const std::string& key, std::uint64_t serial);
    void followRound(const std::string& key, std::uint64_t serial);
    void report(const InstalledApp& app, std::optional<std::uint64_t> fileNumber, std::optional<DepartureKind> kind);
    void syncHandles(const Index& previous, const Index& current);
    void recheckIfIncomplete();
    void recheck(std::uint64_t serial);
    void cancelRecheck();

    const std::vector<std::filesystem::path> roots_;
    const std::vector<std::string> rootPaths_;
    const bool tracksDestinations_;
    const RemovedAppWatchPolicy::FollowTiming timing_;
    const std::shared_ptr<WatchClock> clock_;
    const std::chrono::milliseconds eventLatency_;
    const std::filesystem::path home_;
    const Index::Probes probes_;

    Index index_;
    WatchClock::Duration lastActivity_{};
    std::map<std::string, Descriptor> handles_;
    std::map<std::string, Follow> follows_;
    std::vector<std::unique_ptr<FolderWatcher>> streams_;
    std::vector<std::unique_ptr<FolderWatcher>> parentWatches_;
    std::uint64_t generation_ = 0;
    std::uint64_t rescanSerial_ = 0;
    std::uint64_t recheckSerial_ = 0;
    std::uint64_t followSerial_ = 0;
    bool recheckPending_ = false;
    int incompleteRechecks_ = 0;
    std::set<std::string> unreadKeys_;
    bool isStarted_ = false;
    bool isRunning_ = false;
};

}  // namespace vantorel
