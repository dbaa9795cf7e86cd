/*
 * Watches a folder, and its subfolders when asked, through inotify and hands the changes over in
 * batches. `open` sets the watches before it starts a thread that waits in `poll`, turns each
 * kernel event into an entry of the pending batch and calls the handler once the latency has
 * passed. The handler therefore runs on that thread. The state is shared between the watcher
 * object and the thread, so it outlives whichever goes first. After the start only the stop flag
 * and the wake descriptor pass between threads, which is why the rest has no lock.
 */
#include "Platform/FolderWatcher.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iterator>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace vantorel {

namespace {

// The last two are flags and not events: a watch fails on anything but a folder, and a symbolic
// link is not followed, so links cannot lead the watches out of the tree or round in a loop.
constexpr std::uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                        IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

std::uint32_t kindsOf(std::uint32_t mask) {
    std::uint32_t kinds = 0;
    if (mask & IN_CREATE) kinds |= FolderChangeKind::created;
    if (mask & (IN_DELETE | IN_DELETE_SELF)) kinds |= FolderChangeKind::removed;
    if (mask & (IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE)) kinds |= FolderChangeKind::modified;
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF)) kinds |= FolderChangeKind::renamed;
    if (mask & IN_ISDIR) kinds |= FolderChangeKind::isFolder;
    return kinds;
}

}  // namespace

// Held by shared pointers in the watcher and in its thread. The descriptors stay -1 until opened,
// so an `open` that gives up halfway needs no cleanup of its own.
struct FolderWatcher::State {
    std::filesystem::path root;
    Options options;
    Handler handler;
    int inotifyFd = -1;
    int wakeFd = -1;
    std::atomic<bool> stopping{false};
    std::thread thread;

    // Touched only by the watcher thread once it runs.
    std::map<int, std::filesystem::path> folderByWatch;
    int rootWatch = -1;
    // Stays set after `deliver` has emptied `pending`, whose own flag goes with the batch: it ends
    // the thread's loop and keeps the root's loss from being noted twice.
    bool rootGone = false;
    FolderEvents pending;
    // Where each path stands in `pending.changes`; the two must be cleared together.
    std::map<std::filesystem::path, std::size_t> pendingIndex;
    // Holds a meaningful time only while something is pending.
    std::chrono::steady_clock::time_point batchStarted;

    ~State() {
        if (inotifyFd >= 0) closeInotifyAway(inotifyFd);
        if (wakeFd >= 0) ::close(wakeFd);
    }

    // Closing an inotify descriptor waits for the kernel to retire its
    // watches, a grace period that lasts hundreds of milliseconds on a loaded
    // machine: the last owner is often the window's thread, which must not
    // wait for it.
    static void closeInotifyAway(int fd) {
        // When no thread can be started, the descriptor is closed here after all, at the price of
        // the wait.
        try {
            std::thread([fd] { ::close(fd); }).detach();
        } catch (const std::system_error&) {
            ::close(fd);
        }
    }

    int addWatch(const std::filesystem::path& folder) {
        const int watch = options.addWatch ? options.addWatch(inotifyFd, folder.c_str(), watchedEvents)
                                           : ::inotify_add_watch(inotifyFd, folder.c_str(), watchedEvents);
        if (watch >= 0) {
            // The kernel gives the same descriptor for a folder already watched, so this replaces
            // the old path instead of adding a second entry.
            folderByWatch[watch] = folder;
        } else if (errno == ENOSPC || errno == ENOMEM) {
            // Out of watches: what happens below this folder would go
            // unseen, so the owner must read the tree itself.
            markBatchStart();
            pending.mustRescan = true;
        }
        return watch;
    }

    // A direct child of the root has depth 1; for the root "/a", the folder "/a/b/c" gives "b/c"
    // and so 2.
    int depthBelowRoot(const std::filesystem::path& folder) const {
        const auto relative = folder.lexically_relative(root);
        return static_cast<int>(std::distance(relative.begin(), relative.end()));
    }

    bool descends(const std::filesystem::path& folder) const {
        return !options.descend || options.descend(folder, depthBelowRoot(folder));
    }

    // Subfolders appear faster than a watch can be set on them, so every
    // folder newly watched is also read, and what it already holds is
    // reported as created.
    void watchTree(const std::filesystem::path& folder, bool reportContents) {
        std::error_code error;
        std::filesystem::directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                               error);
        for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            const auto& entry = *it;
            std::error_code typeError;
            const bool isDirectory = entry.is_directory(typeError) && !entry.is_symlink(typeError);
            if (reportContents)
                note(entry.path(), FolderChangeKind::created | (isDirectory ? FolderChangeKind::isFolder : 0u));
            // The watch comes before the reading: an item made in between is then seen by one or
            // the other, and `note` merges it when both see it. A folder that `descend` turns down
            // is still reported, but not entered.
            if (isDirectory && descends(entry.path()) && addWatch(entry.path()) >= 0)
                watchTree(entry.path(), reportContents);
        }
    }

    // One entry per path and batch, in the order the paths first appeared. Kinds add up, so a file
    // created and deleted within one batch carries both `created` and `removed`, and their order
    // is lost.
    void note(const std::filesystem::path& path, std::uint32_t kinds) {
        markBatchStart();
        auto found = pendingIndex.find(path);
        if (found == pendingIndex.end()) {
            pendingIndex.emplace(path, pending.changes.size());
            pending.changes.push_back(FolderChange{path, kinds});
        } else {
            pending.changes[found->second].kinds |= kinds;
        }
    }

    bool hasPending() const { return !pending.changes.empty() || pending.rootGone || pending.mustRescan; }

    // Must be called before `pending` is changed, as it takes an empty batch as the sign that a
    // new one begins. Later changes leave the start alone, so a steady stream of them cannot put
    // off delivery.
    void markBatchStart() {
        if (!hasPending()) batchStarted = std::chrono::steady_clock::now();
    }

    void noteRootGone() {
        markBatchStart();
        pending.rootGone = true;
        rootGone = true;
    }

    // A folder moved within the tree keeps its watches under the old path;
    // drop them, the destination is watched afresh when it arrives.
    void forgetTree(const std::filesystem::path& folder) {
        // The slash keeps siblings apart: forgetting "/a/b" must not drop "/a/bc".
        const auto prefix = folder.string() + "/";
        for (auto it = folderByWatch.begin(); it != folderByWatch.end();) {
            const auto& path = it->second.native();
            if (it->first != rootWatch && (path == folder.native() || path.starts_with(prefix))) {
                ::inotify_rm_watch(inotifyFd, it->first);
                it = folderByWatch.erase(it);
            } else {
                ++it;
            }
        }
    }

    void handle(const inotify_event& event) {
        // An overflow belongs to no watch (its descriptor is -1), so it has to be handled before
        // the lookup below would discard it.
        if (event.mask & IN_Q_OVERFLOW) {
            markBatchStart();
            pending.mustRescan = true;
            return;
        }
        auto folder = folderByWatch.find(event.wd);
        // Events still queued for a watch that `forgetTree` removed end here, its IN_IGNORED
        // included.
        if (folder == folderByWatch.end()) return;
        if (event.mask & IN_IGNORED) {
            // The root's watch also ends when its volume is unmounted.
            if (event.wd == rootWatch && !rootGone) noteRootGone();
            folderByWatch.erase(folder);
            return;
        }
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            if (event.wd == rootWatch) noteRootGone();
            // A subfolder that went away is reported by its parent's event.
            return;
        }
        // An event without a name concerns the watched folder itself, such as a change of its
        // attributes.
        const auto path = event.len > 0 ? folder->second / event.name : folder->second;
        const auto kinds = kindsOf(event.mask);
        note(path, kinds);
        if (!options.recursive || !(event.mask & IN_ISDIR)) return;
        // Leaving comes before arriving: once the old watches are gone, a folder moved within the
        // tree gets new ones under its new path. Its contents are then reported as created there.
        if (event.mask & IN_MOVED_FROM) forgetTree(path);
        if ((event.mask & (IN_CREATE | IN_MOVED_TO)) && descends(path) && addWatch(path) >= 0) watchTree(path, true);
    }

    void deliver() {
        if (!hasPending()) return;
        // The batch is taken out first, so `pending` and its index start afresh whatever the
        // handler does. A batch that comes due after the stop is dropped.
        FolderEvents batch = std::move(pending);
        pending = FolderEvents{};
        pendingIndex.clear();
        if (!stopping.load()) handler(batch);
    }

    void run(std::shared_ptr<State> self) {
        alignas(inotify_event) char buffer[64 * 1024];
        while (!stopping.load()) {
            int timeout = -1;
            if (hasPending()) {
                const auto due = batchStarted + options.latency;
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
                // With a latency of 100 ms, changes at 0 and 90 ms go out together at about 100
                // ms. After the root's loss this last batch is still delivered before the thread
                // ends.
                if (left.count() <= 0) {
                    deliver();
                    if (rootGone) break;
                    continue;
                }
                // The cast cuts off part of a millisecond: 49.6 ms left gives 49, and the added
                // one keeps `poll` from waking just short of the due time.
                timeout = static_cast<int>(left.count()) + 1;
            }
            pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            const int ready = ::poll(fds, 2, timeout);
            if (ready < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[1].revents) break;
            if (!(fds[0].revents & POLLIN)) continue;
            // The descriptor does not block, so this empties the queue and stops when `read` has
            // nothing more to give.
            while (true) {
                const ssize_t length = ::read(inotifyFd, buffer, sizeof buffer);
                if (length <= 0) break;
                for (ssize_t offset = 0; offset < length;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                    handle(*event);
                    // Events vary in length: `len` counts the name's bytes with their padding, and
                    // is 0 without a name.
                    offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
        }
        // `self` keeps this state alive while the thread runs, also when the
        // handler destroyed the watcher.
        self.reset();
    }
};

std::unique_ptr<FolderWatcher> FolderWatcher::open(const std::filesystem::path& folder, Options options,
                                                   Handler handler) {
    auto state = std::make_shared<State>();
    state->root = folder;
    state->options = options;
    state->handler = std::move(handler);
    state->inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    state->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (state->inotifyFd < 0 || state->wakeFd < 0) return nullptr;
    // The root must be watchable, or there is no watcher. A subfolder that cannot be watched does
    // not stop the opening.
    state->rootWatch = state->addWatch(folder);
    if (state->rootWatch < 0) return nullptr;
    // What the tree holds at the start is no change, so it is watched without being reported.
    if (options.recursive) state->watchTree(folder, false);
    // Started last, since the thread uses the watch map and the pending batch without a lock.
    state->thread = std::thread([state] { state->run(state); });
    return std::unique_ptr<FolderWatcher>(new FolderWatcher(std::move(state)));
}

FolderWatcher::FolderWatcher(std::shared_ptr<State> state) : state_(std::move(state)) {}

// Sets the flag before writing to the wake descriptor, so the thread finds it set when `poll`
// returns. From another thread this waits for a running handler to finish, so the caller must hold
// no lock the handler needs. Called from the handler itself, it detaches, as a thread cannot join
// itself.
FolderWatcher::~FolderWatcher() {
    state_->stopping.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(state_->wakeFd, &one, sizeof one);
    if (state_->thread.get_id() == std::this_thread::get_id()) {
        state_->thread.detach();
    } else if (state_->thread.joinable()) {
        state_->thread.join();
    }
}

const std::filesystem::path& FolderWatcher::folder() const {
    return state_->root;
}

}  // namespace vantorel
