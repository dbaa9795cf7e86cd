/*
 * Keeps an index of the app bundles under the roots current and turns the difference between two
 * successive indexes into departures. Folder events are posted from the watch threads to this
 * object, where `handle` filters them and `scheduleRescan` gathers them; a worker then builds a
 * new index, and `applyRebuild` compares it with the last one and passes each lost app to `route`,
 * which reports it or starts a follow. Serial numbers mark timers and worker results that have
 * been overtaken, so a late one does nothing. A callback may call `stop`, so the code checks
 * `generation_` after it before touching state again.
 */
#include "Services/RemovedApps/State/ApplicationsFolderWatcher.h"

#include <sys/stat.h>

#include <algorithm>

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/AppBundleReach.h"
#include "Platform/PlatformRoots.h"
#include "Services/RemovedApps/BundleHandle.h"
#include "Platform/AsciiCase.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {
namespace fs = std::filesystem;
namespace Policy = RemovedAppWatchPolicy;
using namespace std::chrono_literals;

namespace {

// A burst of changes (a bundle being copied or deleted) ends in one rebuild:
// each request restarts this short wait.
constexpr auto rescanDelay = 50ms;

// Uses `lstat`, so a symbolic link counts as existing even when its target is gone. Any failure,
// such as a folder that may not be searched, reads as absent.
bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Yields one path per root, in the same order, whether or not the root exists.
std::vector<std::string> eventPaths(const std::vector<fs::path>& roots) {
    std::vector<std::string> paths;
    for (const auto& root : roots) {
        const auto standardized = standardizedPath(root);
        paths.push_back(Policy::normalizedPath(Policy::resolvedPath(standardized)));
    }
    return paths;
}

// Only folders that may hold apps are watched: not hidden ones, not bundles
// (an app's own contents change all the time) and not too deep.
bool mayHoldApps(const fs::path& folder, int depth) {
    const auto name = folder.filename().string();
    return depth <= Policy::depthLimit && !name.starts_with('.') && !AppBundleReach::isBundleFolderName(name);
}

// The result is a sorted set, which `std::includes` in `recheckIfIncomplete` depends on.
std::set<std::string> incompleteKeys(const ApplicationsFolderIndex& index) {
    std::set<std::string> keys;
    for (const auto& [key, app] : index.apps)
        if (!app.bundleID) keys.insert(key);
    return keys;
}

WatchClock::Duration durationOf(Policy::Seconds seconds) {
    return std::chrono::duration_cast<WatchClock::Duration>(seconds);
}

}  // namespace

// Members are initialised in the order the header declares them: `rootPaths_` reads `roots_`
// rather than the moved-from parameter, and `lastActivity_` needs `clock_`. Moving those
// declarations would break this.
ApplicationsFolderWatcher::ApplicationsFolderWatcher(std::vector<fs::path> roots, bool tracksDestinations,
                                                     Policy::FollowTiming timing, Options options, QObject* parent)
    : QObject(parent),
      roots_(std::move(roots)),
      rootPaths_(eventPaths(roots_)),
      tracksDestinations_(tracksDestinations),
      timing_(timing),
      clock_(options.clock ? options.clock : WatchClock::live()),
      eventLatency_(options.eventLatency),
      home_(options.home.empty() ? PlatformRoots::current().home : options.home),
      probes_(options.probes.value_or(Index::liveProbes())),
      lastActivity_(clock_->now()) {}

ApplicationsFolderWatcher::~ApplicationsFolderWatcher() {
    stop();
}

template <typename Result, typename Work, typename Then>
void ApplicationsFolderWatcher::offMain(Work work, Then then) {
    // The future's watcher belongs to this object: once it is gone, the
    // result of work still running is dropped unseen.
    auto* waiting = new QFutureWatcher<Result>(this);
    // Connected before `setFuture`, so that work which finishes at once still has its signal
    // heard.
    connect(waiting, &QFutureWatcher<Result>::finished, this, [waiting, then = std::move(then)]() mutable {
        auto result = waiting->result();
        // Deleted later, not here, because this runs inside a signal of that very object.
        waiting->deleteLater();
        then(std::move(result));
    });
    waiting->setFuture(QtConcurrent::run(std::move(work)));
}

void ApplicationsFolderWatcher::start() {
    if (isStarted_) return;
    isStarted_ = true;
    // A build keeps the number of the start that asked for it. With start (1), stop (2) and start
    // (3), a slow build from the first start comes back with 1 and is dropped.
    const auto generation = ++generation_;
    // The worker gets copies of the roots, home and probes, so it reads no member while the main
    // thread changes them.
    offMain<Index>([roots = roots_, home = home_, probes = probes_] { return Index::build(roots, {}, home, probes); },
                   [this, generation](Index built) {
                       if (generation != generation_) return;
                       // An empty previous index makes every bundle with a file number count as
                       // new, so each gets a handle when destinations are tracked.
                       syncHandles({}, built);
                       index_ = std::move(built);
                       openStreams();
                       isRunning_ = true;
                       QPointer<ApplicationsFolderWatcher> self(this);
                       if (onChange) onChange(index_);
                       // `onChange` may have called `stop`, which emptied the index; going on
                       // would start a recheck timer for a stopped watcher. `self` is tested first
                       // because `generation_` can only be read while the object lives.
                       if (!self || generation != generation_) return;
                       recheckIfIncomplete();
                   });
}

void ApplicationsFolderWatcher::stop() {
    if (!isStarted_) return;
    isStarted_ = false;
    isRunning_ = false;
    // The counters go up and are not reset, so a number held by a queued batch, a timer or a
    // worker can't become current again after a new start.
    ++generation_;
    ++rescanSerial_;
    cancelRecheck();
    unreadKeys_.clear();
    follows_.clear();
    handles_.clear();
    // Destroying a watch waits for its thread: no batch reaches this object
    // afterwards, and batches already posted are dropped by the generation.
    streams_.clear();
    parentWatches_.clear();
    index_ = {};
}

// Replaces all the watches. Runs after the first build, when a missing root appears and when a
// watched root goes away.
void ApplicationsFolderWatcher::openStreams() {
    streams_.clear();
    std::set<std::string> watched;
    const auto generation = generation_;
    std::set<std::string> linuxRoots;
    for (const auto& root : eventPaths(Policy::linuxAppRoots())) linuxRoots.insert(root);
    for (const auto& rootPath : rootPaths_) {
        if (!exists(rootPath)) continue;
        // A Linux app comes and goes as one entry of its folder; the trees
        // inside a Flatpak are the app's own.
        const bool recursive = !linuxRoots.contains(rootPath);
        auto stream = FolderWatcher::open(
            rootPath, {.recursive = recursive, .latency = eventLatency_, .descend = mayHoldApps},
            [this, generation](const FolderEvents& events) {
                std::vector<std::string> paths;
                paths.reserve(events.changes.size());
                for (const auto& change : events.changes) paths.push_back(change.path.string());
                // These two flags get past the path filter in `handle`, so a rebuild follows even
                // when no listed path is relevant.
                const bool forced = events.mustRescan || events.rootGone;
                // The callback runs on the watch's thread, so it only copies paths and posts them;
                // members are read and changed once the posted call runs on this object's thread.
                QMetaObject::invokeMethod(
                    this,
                    [this, generation, paths = std::move(paths), forced, rootGone = events.rootGone] {
                        if (generation == generation_) handle(paths, forced, rootGone);
                    },
                    Qt::QueuedConnection);
            });
        // A root whose watch fails to open stays out of `watched` and is treated below like a
        // missing one.
        if (!stream) continue;
        streams_.push_back(std::move(stream));
        watched.insert(rootPath);
    }
    watchParentsOfMissingRoots(watched);
}

// `watched` is copied into each callback, so that moving these watches later skips the same roots
// as now.
void ApplicationsFolderWatcher::watchParentsOfMissingRoots(const std::set<std::string>& watched) {
    parentWatches_.clear();
    const auto generation = generation_;
    for (const auto& rootPath : rootPaths_) {
        if (watched.contains(rootPath)) continue;
        // With a root of /a/b/c and only /a present, /a is watched. Once /a/b appears the nearest
        // ancestor differs, and `missingRootChanged` moves the watch down to it.
        const auto ancestor = Policy::nearestExistingAncestor(rootPath);
        auto watch = FolderWatcher::open(ancestor, {}, [this, generation, rootPath, ancestor, watched](const auto&) {
            QMetaObject::invokeMethod(
                this,
                [this, generation, rootPath, ancestor, watched] {
                    if (generation == generation_) missingRootChanged(rootPath, ancestor, watched);
                },
                Qt::QueuedConnection);
        });
        if (watch) parentWatches_.push_back(std::move(watch));
    }
}

void ApplicationsFolderWatcher::missingRootChanged(const std::string& rootPath, const std::string& ancestor,
                                                   const std::set<std::string>& watched) {
    if (exists(rootPath)) {
        openStreams();
        // Bundles that came along with the root were there before its new watch, which gives no
        // events for them; only a rebuild finds them.
        scheduleRescan();
    } else if (Policy::nearestExistingAncestor(rootPath) != ancestor) {
        // The ancestor differs when a nearer folder has appeared or when the watched one has
        // itself gone.
        watchParentsOfMissingRoots(watched);
    }
}

void ApplicationsFolderWatcher::handle(const std::vector<std::string>& paths, bool forced, bool rootChanged) {
    // Set before the filter, so irrelevant changes count too: `followRound` weighs how long the
    // folders have been quiet.
    lastActivity_ = clock_->now();
    const bool relevant = std::any_of(paths.begin(), paths.end(), [&](const std::string& path) {
        return Policy::isRelevantChange(path, rootPaths_);
    });
    if (!forced && !relevant) return;
    if (rootChanged) {
        // A root that went away leaves the watches and gets its ancestor
        // watched; one that is back joins them again.
        const auto generation = generation_;
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == generation_) openStreams();
            },
            Qt::QueuedConnection);
    }
    // The rebuild ends in `recheckIfIncomplete`, which starts counting tries afresh, so the old
    // timer and any reread under way are void.
    cancelRecheck();
    scheduleRescan();
}

void ApplicationsFolderWatcher::scheduleRescan() {
    // Requests at 0, 30 and 60 ms take serials 1, 2 and 3. The timers at 50 and 80 ms find serial
    // 3 current and do nothing; the one at 110 ms rescans.
    const auto serial = ++rescanSerial_;
    clock_->after(rescanDelay, this, [this, serial] {
        if (serial == rescanSerial_) rescan(serial);
    });
}

void ApplicationsFolderWatcher::rescan(std::uint64_t serial) {
    // The index is copied twice in one go: the worker builds from one copy, and the result is
    // compared with the other.
    offMain<Index>([roots = roots_, previous = index_, home = home_,
                    probes = probes_] { return Index::build(roots, previous, home, probes); },
                   [this, serial, previous = index_](Index current) {
                       // A newer request voids this result even after the build is done. `index_`
                       // stays as it was, so the next rebuild still sees what this one would have
                       // reported.
                       if (serial != rescanSerial_) return;
                       applyRebuild(previous, std::move(current));
                   });
}

void ApplicationsFolderWatcher::applyRebuild(const Index& previous, Index current) {
    const auto generation = generation_;
    const auto departed = Policy::departedApps(previous.apps, current.apps);
    std::map<std::string, Descriptor> taken;
    // Handles of departed apps are taken out before `syncHandles`, which would close them, and a
    // closed handle can no longer tell where its bundle went.
    for (const auto& app : departed) {
        if (auto found = handles_.find(app.id()); found != handles_.end()) {
            taken[app.id()] = std::move(found->second);
            handles_.erase(found);
        }
    }
    syncHandles(previous, current);
    // Replaced before the callbacks run, because `report` takes the installed identifiers from
    // `index_`.
    index_ = std::move(current);

    QPointer<ApplicationsFolderWatcher> self(this);
    for (const auto& app : departed) {
        const auto number = previous.fileNumbers.find(app.id());
        route(app, number == previous.fileNumbers.end() ? std::nullopt : std::optional(number->second),
              std::move(taken[app.id()]));
        // `onDeparture` may have stopped the watcher; routing further apps would add follows after
        // `stop` cleared them.
        if (!self || generation != generation_) return;
    }
    if (onChange) onChange(index_);
    if (!self || generation != generation_) return;
    recheckIfIncomplete();
}

void ApplicationsFolderWatcher::route(const InstalledApp& app, std::optional<std::uint64_t> fileNumber,
                                      Descriptor handle) {
    if (!tracksDestinations_) {
        report(app, fileNumber, std::nullopt);
        return;
    }
    const auto kind = Policy::departureKind(BundleHandle::currentPath(handle.get()), fileNumber);
    // Only a bundle already in a Trash is settled at once. One that looks deleted is followed too,
    // since an app being replaced can be gone for a moment and then return.
    if (kind == DepartureKind::trashed) {
        handle.close();
        report(app, fileNumber, kind);
        return;
    }
    const auto key = app.id();
    const auto serial = ++followSerial_;
    // `emplace` keeps an entry that is already there, so an earlier follow of the same path must
    // go first. The new serial makes that follow's timer void.
    follows_.erase(key);
    follows_.emplace(key, Follow{app, fileNumber, std::move(handle), clock_->now(), std::nullopt, serial});
    scheduleFollowRound(key, serial);
}

void ApplicationsFolderWatcher::scheduleFollowRound(const std::string& key, std::uint64_t serial) {
    clock_->after(durationOf(timing_.pollInterval), this, [this, key, serial] { followRound(key, serial); });
}

void ApplicationsFolderWatcher::followRound(const std::string& key, std::uint64_t serial) {
    // A follow that was replaced or ended by `stop` has closed its handle
    // already; its timer finds nothing to do.
    auto found = follows_.find(key);
    if (found == follows_.end() || found->second.serial != serial) return;
    auto& follow = found->second;
    const auto kind = Policy::departureKind(BundleHandle::currentPath(follow.handle.get()), follow.fileNumber);
    const auto now = clock_->now();
    // Holds the time of the first round that found the bundle deleted; later rounds don't move it.
    if (kind == DepartureKind::deleted && !follow.deletedAt) follow.deletedAt = now;
    // An app is back when something is at its old path or when its identifier is in the index
    // under any path. The index holds identifiers in lower case, hence the conversion.
    const bool appIsBack = exists(follow.app.id()) ||
                           (follow.app.bundleID && index_.bundleIDs().contains(lowercased(*follow.app.bundleID)));
    const auto seconds = [](WatchClock::Duration duration) { return Policy::Seconds(duration); };
    // The policy gets three time spans. For a follow started at 10 s, found deleted at 12 s, with
    // the last folder event at 13 s, a round at 15 s passes 5, 3 and 2.
    const auto decision =
        Policy::followDecision(kind, appIsBack, seconds(now - follow.startedAt),
                               follow.deletedAt ? std::optional(seconds(now - *follow.deletedAt)) : std::nullopt,
                               seconds(now - lastActivity_), timing_);
    switch (decision) {
    case Policy::FollowDecision::keepFollowing:
        scheduleFollowRound(key, serial);
        return;
    case Policy::FollowDecision::stopFollowing:
        follows_.erase(found);
        return;
    case Policy::FollowDecision::report: {
        // Copied because `follow` refers into the entry erased next. The entry goes before the
        // callback, which may call `stop` and clear the map, and `isFollowing` no longer counts it
        // by then.
        const auto app = follow.app;
        const auto fileNumber = follow.fileNumber;
        follows_.erase(found);
        report(app, fileNumber, kind);
        return;
    }
    }
}

void ApplicationsFolderWatcher::report(const InstalledApp& app, std::optional<std::uint64_t> fileNumber,
                                       std::optional<DepartureKind> kind) {
    if (!onDeparture) return;
    onDeparture(Departure{app, fileNumber, exists(app.id()), index_.bundleIDs(), kind});
}

// Brings the held handles in line with `current`. Does nothing when destinations aren't tracked,
// so `handles_` stays empty in that mode.
void ApplicationsFolderWatcher::syncHandles(const Index& previous, const Index& current) {
    if (!tracksDestinations_) return;
    for (const auto& [key, number] : current.fileNumbers) {
        const auto held = handles_.find(key);
        const auto before = previous.fileNumbers.find(key);
        // A handle is kept only while the file number is unchanged. If the path had 41 and now has
        // 57, another bundle sits there, and the old handle would follow the wrong one.
        if (held != handles_.end() && before != previous.fileNumbers.end() && before->second == number) continue;
        if (held != handles_.end()) handles_.erase(held);
        // A bundle that can't be opened gets no entry, so the next sync tries it again.
        if (auto opened = BundleHandle::open(key); opened.valid()) handles_[key] = std::move(opened);
    }
    std::erase_if(handles_, [&](const auto& entry) { return !current.apps.contains(entry.first); });
}

void ApplicationsFolderWatcher::cancelRecheck() {
    // Both the waiting timer and a reread on a worker compare this serial, so raising it voids
    // either.
    ++recheckSerial_;
    recheckPending_ = false;
    incompleteRechecks_ = 0;
}

void ApplicationsFolderWatcher::recheckIfIncomplete() {
    const auto keys = incompleteKeys(index_);
    if (keys.empty()) {
        incompleteRechecks_ = 0;
        unreadKeys_.clear();
        return;
    }
    // Tries go on counting while no new app is unread. After {A, B}, a set of {A} carries on, but
    // {A, C} starts again from the first delay.
    if (!std::includes(unreadKeys_.begin(), unreadKeys_.end(), keys.begin(), keys.end())) incompleteRechecks_ = 0;
    if (!recheckPending_) {
        ++incompleteRechecks_;
        // The first try passes 1. When the policy gives no delay for a count, no timer is set and
        // the rechecks end.
        if (const auto delay = Policy::incompleteRecheckDelay(incompleteRechecks_)) {
            recheckPending_ = true;
            const auto serial = ++recheckSerial_;
            clock_->after(durationOf(*delay), this, [this, serial] {
                if (serial != recheckSerial_) return;
                recheckPending_ = false;
                recheck(serial);
            });
        }
    }
    unreadKeys_ = keys;
}

void ApplicationsFolderWatcher::recheck(std::uint64_t serial) {
    const auto keys = incompleteKeys(index_);
    offMain<std::map<std::string, InstalledApp>>(
        [keys] {
            std::map<std::string, InstalledApp> reread;
            for (const auto& key : keys)
                if (exists(key)) reread.emplace(key, Index::readApp(key));
            return reread;
        },
        [this, serial, numbers = index_.fileNumbers](std::map<std::string, InstalledApp> reread) {
            if (serial != recheckSerial_) return;
            const auto generation = generation_;
            bool replaced = false;
            for (auto& [key, app] : reread) {
                if (!app.bundleID) continue;
                const auto entry = index_.apps.find(key);
                // An identifier that arrived while the worker was reading is kept.
                if (entry != index_.apps.end() && entry->second.bundleID) continue;
                const auto now = index_.fileNumbers.find(key);
                const auto then = numbers.find(key);
                // The record is used only if the path has the file number it had when the reread
                // began, or had none then and has none now. Otherwise it may describe a bundle
                // that has since been replaced.
                const bool sameFile =
                    (now == index_.fileNumbers.end() && then == numbers.end()) ||
                    (now != index_.fileNumbers.end() && then != numbers.end() && now->second == then->second);
                if (!sameFile) continue;
                index_.apps[key] = std::move(app);
                replaced = true;
            }
            QPointer<ApplicationsFolderWatcher> self(this);
            if (replaced && onChange) onChange(index_);
            if (!self || generation != generation_) return;
            // Sets the next try if some apps are still unread, and clears the count if none are.
            recheckIfIncomplete();
        });
}

}  // namespace vantorel
