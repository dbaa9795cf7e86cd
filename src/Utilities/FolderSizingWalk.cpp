#include "Utilities/FolderSizingWalk.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "Platform/Descriptor.h"
#include "Platform/FileDate.h"
#include "Utilities/ByteCount.h"

namespace vantorel::FolderSizing {
namespace {

// ---- File-system calls ------------------------------------------------------

constexpr int folderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr unsigned statusMask = STATX_TYPE | STATX_NLINK | STATX_INO | STATX_BLOCKS;

int openFolderAt(int folder, const char* name) {
    if (const auto* calls = Replaced<FileSystemCalls>::current(); calls && calls->open)
        return calls->open(folder, name, folderOpenFlags);
    return ::openat(folder, name, folderOpenFlags);
}

int statusAt(int folder, const char* name, unsigned mask, struct statx* status) {
    if (const auto* calls = Replaced<FileSystemCalls>::current(); calls && calls->status)
        return calls->status(folder, name, mask, status);
    return ::statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, status);
}

bool isOutOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

// Opens a folder; while the process is out of descriptors, first lets
// `freeSome` close what it can, then waits a little for other threads to
// close theirs, so a folder is not left out because of a passing shortage.
template <typename Open, typename FreeSome>
int openWhileShort(const Open& open, const FreeSome& freeSome) {
    constexpr int attempts = 200;
    int fd = open();
    for (int attempt = 0; fd < 0 && isOutOfDescriptors(errno) && attempt < attempts; ++attempt) {
        if (attempt > 0 || !freeSome()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        fd = open();
    }
    return fd;
}

// ---- What one argument collects ---------------------------------------------

struct FileKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileKey&) const = default;
};

struct FileKeyHash {
    std::size_t operator()(const FileKey& key) const { return std::hash<std::uint64_t>{}(key.inode * 31 + key.device); }
};

FileKey keyOf(const struct statx& status) {
    return {makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino};
}

struct Argument {
    std::string path;
    bool measured = false;
    timespec modified{};  // the path's own, from the walk's first status read
    FileKey root;
    std::uint64_t mount = 0;
    std::atomic<std::uint64_t> blocks{0};
    // Only files with more than one link are remembered, so memory follows
    // the number of such files, not of all files.
    std::mutex linkLock;
    std::unordered_set<FileKey, FileKeyHash> linked;

    bool countsOnce(const FileKey& key) {
        std::lock_guard guard(linkLock);
        return linked.insert(key).second;
    }
};

// The folders above a folder handed to another thread, for the cycle test a
// bind mount of an ancestor below itself needs.
struct Ancestor {
    FileKey key;
    std::shared_ptr<const Ancestor> parent;
};

struct Run;

// A folder to walk, open already, with what lies above it. With `names`
// (each ended by a NUL) only those entries of the folder are counted, and
// walked when they are folders: a share of a large folder's listing.
struct FolderTask {
    Run* run = nullptr;
    Argument* argument = nullptr;
    Descriptor folder;
    FileKey key;
    std::shared_ptr<const Ancestor> above;
    std::string names;
};

struct Run {
    std::vector<std::unique_ptr<Argument>> arguments;
    bool staysOnVolume = false;
    // Guarded by the pool's lock.
    std::size_t nextArgument = 0;
    std::size_t working = 0;
    bool isDone() const { return nextArgument == arguments.size() && working == 0; }
};

// ---- The shared pool --------------------------------------------------------

void walkArgument(Run& run, Argument& argument);
void walkFolder(FolderTask task);

// Threads that walk folders for every run of the process. Work is handed out
// by folder: a walker keeps a few sub-folders waiting in the queue instead of
// walking them itself, and idle threads start a run's next argument. A thread
// that finishes a folder takes the next one waiting at once: were folders
// passed on only to threads already idle, every thread would sleep and be
// woken again after each folder, and wait on the walker's next step while it
// walked a folder of its own. Only open folders wait, at most one for each
// thread beyond the idle ones, so the queue stays short.
class WalkPool {
public:
    static WalkPool& shared() {
        // Never destroyed: its threads may still wait when the process ends.
        static auto* pool = new WalkPool(std::max(2u, std::thread::hardware_concurrency()));
        return *pool;
    }

    bool hasIdleThreads() const {
        return idle_.load(std::memory_order_relaxed) > queued_.load(std::memory_order_relaxed);
    }

    // Whether a walker should pass a sub-folder on rather than walk it.
    bool wantsFolders() const {
        return idle_.load(std::memory_order_relaxed) + threads_ > queued_.load(std::memory_order_relaxed);
    }

    void hand(FolderTask task) {
        {
            std::lock_guard guard(lock_);
            ++task.run->working;
            tasks_.push_back(std::move(task));
            queued_.store(tasks_.size(), std::memory_order_relaxed);
        }
        workerWake_.notify_one();
        callerWake_.notify_all();
    }

    // The caller of a run walks with the pool until the run is done, taking
    // only its own run's work so that it never waits behind another run.
    void take(Run& run) {
        std::unique_lock guard(lock_);
        runs_.push_back(&run);
        // The caller starts on the first argument itself: a run of one
        // folder then waits for no thread to wake.
        if (run.arguments.size() > 1) workerWake_.notify_all();
        while (!run.isDone()) {
            if (!runNext(guard, &run)) callerWake_.wait(guard);
        }
        runs_.erase(std::find(runs_.begin(), runs_.end(), &run));
    }

private:
    explicit WalkPool(unsigned threads) : threads_(threads) {
        for (unsigned i = 0; i < threads; ++i) std::thread([this] { work(); }).detach();
    }

    void work() {
        std::unique_lock guard(lock_);
        for (;;) {
            if (runNext(guard, nullptr)) continue;
            idle_.fetch_add(1, std::memory_order_relaxed);
            workerWake_.wait(guard);
            idle_.fetch_sub(1, std::memory_order_relaxed);
        }
    }

    // Runs one piece of work of `only` (any run when null) with the lock
    // released; false when there was none.
    bool runNext(std::unique_lock<std::mutex>& guard, Run* only) {
        auto task = std::find_if(tasks_.begin(), tasks_.end(),
                                 [&](const FolderTask& queued) { return !only || queued.run == only; });
        if (task != tasks_.end()) {
            FolderTask taken = std::move(*task);
            tasks_.erase(task);
            queued_.store(tasks_.size(), std::memory_order_relaxed);
            Run& run = *taken.run;
            guard.unlock();
            walkFolder(std::move(taken));
            finish(guard, run);
            return true;
        }
        const auto hasArguments = [](const Run* run) { return run->nextArgument < run->arguments.size(); };
        Run* run = only;
        if (!run) {
            const auto found = std::find_if(runs_.begin(), runs_.end(), hasArguments);
            run = found == runs_.end() ? nullptr : *found;
        }
        if (!run || !hasArguments(run)) return false;
        Argument& argument = *run->arguments[run->nextArgument++];
        ++run->working;
        guard.unlock();
        walkArgument(*run, argument);
        finish(guard, *run);
        return true;
    }

    void finish(std::unique_lock<std::mutex>& guard, Run& run) {
        guard.lock();
        if (--run.working == 0 && run.nextArgument == run.arguments.size()) callerWake_.notify_all();
    }

    std::mutex lock_;
    // Workers wait for work of any run, callers for their own run's.
    std::condition_variable workerWake_;
    std::condition_variable callerWake_;
    std::deque<FolderTask> tasks_;
    std::vector<Run*> runs_;
    std::atomic<std::size_t> idle_{0};
    std::atomic<std::size_t> queued_{0};
    const std::size_t threads_;
};

// ---- The walk of one folder and everything below it --------------------------

// Descriptors one walker keeps open at most; deeper folders are opened again
// through ".." on the way back up, so any depth is walked with a few.
constexpr std::size_t openFolderBudget = 16;

class Walker {
public:
    Walker(Run& run, Argument& argument) : run_(run), argument_(argument) {}

    void walk(FolderTask task) {
        above_ = std::move(task.above);
        frames_.push_back(Frame{std::move(task.folder), task.key, {}, {}, 0, nullptr});
        open_ = 1;
        if (task.names.empty()) {
            read(frames_.back());
        } else {
            for (std::size_t at = 0; at < task.names.size(); at = task.names.find('\0', at) + 1)
                count(frames_.back(), task.names.c_str() + at);
        }
        while (!frames_.empty()) step();
        argument_.blocks.fetch_add(blocks_, std::memory_order_relaxed);
    }

private:
    struct Pending {
        std::string name;
        FileKey key;
        std::uint64_t blocks = 0;
    };
    struct Frame {
        Descriptor folder;
        FileKey key;
        std::string name;
        std::vector<Pending> folders;
        std::size_t next = 0;
        std::shared_ptr<const Ancestor> node;
    };

    // Counts every entry of the top folder and keeps its sub-folders for
    // later, so the folder's descriptor is free for opening them.
    void read(Frame& frame) {
        // On the heap, made on a thread's first walk: a buffer this size in
        // static thread storage would be cleared for every thread the
        // process starts, walking or not.
        thread_local const auto buffer = std::make_unique_for_overwrite<std::array<char, 64 * 1024>>();
        for (;;) {
            const auto length = ::getdents64(frame.folder.get(), buffer->data(), buffer->size());
            if (length <= 0) return;
            long offset = 0;
            if (WalkPool::shared().hasIdleThreads()) offset = handOutEntries(frame, buffer->data(), length);
            for (; offset < length;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer->data() + offset);
                offset += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                count(frame, name);
            }
        }
    }

    // Gives idle threads shares of one listed stretch of a large folder, from
    // its start, so that its entries are examined on several threads at once;
    // answers where the part left to this walker begins. The stretch's last
    // share always stays here, so a small folder is never split.
    long handOutEntries(const Frame& frame, const char* buffer, long length) {
        constexpr std::size_t namesPerShare = 256;
        long offset = 0;
        while (WalkPool::shared().hasIdleThreads()) {
            std::string names;
            std::size_t taken = 0;
            long at = offset;
            while (at < length && taken < namesPerShare) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                names.append(name, std::strlen(name) + 1);
                ++taken;
            }
            if (at >= length) break;
            // The share reads through its own descriptor: this walker may
            // close its own before the share is done.
            Descriptor folder(::fcntl(frame.folder.get(), F_DUPFD_CLOEXEC, 0));
            if (!folder.valid()) break;
            const std::size_t index = frames_.size() - 1;
            WalkPool::shared().hand(FolderTask{&run_, &argument_, std::move(folder), frame.key,
                                               index == 0 ? above_ : nodeFor(index - 1), std::move(names)});
            offset = at;
        }
        return offset;
    }

    void count(Frame& frame, const char* name) {
        struct statx status;
        const unsigned mask = run_.staysOnVolume ? statusMask | STATX_MNT_ID : statusMask;
        // An entry gone since the folder was read counts for nothing.
        if (statusAt(frame.folder.get(), name, mask, &status) != 0) return;
        const auto key = keyOf(status);
        if (run_.staysOnVolume && (key.device != argument_.root.device ||
                                   ((status.stx_mask & STATX_MNT_ID) && status.stx_mnt_id != argument_.mount)))
            return;
        if (S_ISDIR(status.stx_mode)) {
            frame.folders.push_back({name, key, status.stx_blocks});
            return;
        }
        if (status.stx_nlink > 1 && !argument_.countsOnce(key)) return;
        blocks_ += status.stx_blocks;
    }

    void step() {
        Frame& top = frames_.back();
        if (top.next == top.folders.size()) return leave();
        if (WalkPool::shared().wantsFolders()) handOut();
        if (top.next == top.folders.size()) return;
        Pending pending = std::move(top.folders[top.next++]);
        if (isAncestor(pending.key)) return;
        blocks_ += pending.blocks;
        auto folder = open(top, pending.name);
        if (!folder.valid()) return;  // unreadable: its own blocks count, as du counts them
        if (open_ >= openFolderBudget) closeShallowest();
        frames_.push_back(Frame{std::move(folder), pending.key, std::move(pending.name), {}, 0, nullptr});
        ++open_;
        read(frames_.back());
    }

    // Passes the shallowest pending sub-folders, the largest pieces of work,
    // to the pool.
    void handOut() {
        for (std::size_t index = 0; index < frames_.size(); ++index) {
            Frame& frame = frames_[index];
            // The walker keeps the last pending folder of each for itself, so a
            // folder holding one sub-folder costs no thread a wake-up.
            while (frame.folder.valid() && frame.next + 1 < frame.folders.size() && WalkPool::shared().wantsFolders()) {
                const Pending& pending = frame.folders[frame.next];
                if (isAncestor(pending.key)) {
                    ++frame.next;
                    continue;
                }
                Descriptor folder(openFolderAt(frame.folder.get(), pending.name.c_str()));
                if (!folder.valid()) return;  // walked here, where running short of descriptors is handled
                ++frame.next;
                blocks_ += pending.blocks;
                WalkPool::shared().hand(
                    FolderTask{&run_, &argument_, std::move(folder), pending.key, nodeFor(index), {}});
            }
        }
    }

    Descriptor open(Frame& parent, const std::string& name) {
        return Descriptor(openWhileShort([&] { return openFolderAt(parent.folder.get(), name.c_str()); },
                                         [&] { return closeAllBut(&parent); }));
    }

    // Back up one level; the parent is opened again when it had to be closed.
    void leave() {
        Frame child = std::move(frames_.back());
        frames_.pop_back();
        if (!frames_.empty()) {
            Frame& parent = frames_.back();
            const bool needsParent = !parent.folder.valid() && parent.next < parent.folders.size();
            // A parent that cannot be opened again as the same folder moved
            // away during the walk: what is left of it cannot be reached.
            if (needsParent && !reopenThroughParentLink(child, parent) && !reopenFromAbove(frames_.size() - 1))
                parent.next = parent.folders.size();
        }
        if (child.folder.valid()) --open_;
    }

    bool reopenThroughParentLink(Frame& child, Frame& parent) {
        if (!child.folder.valid()) return false;
        Descriptor folder(openWhileShort([&] { return ::openat(child.folder.get(), "..", folderOpenFlags); },
                                         [&] { return closeAllBut(nullptr); }));
        return adopt(parent, std::move(folder));
    }

    // Opens the frames from the deepest open one down to `index` by name.
    bool reopenFromAbove(std::size_t index) {
        std::size_t open = index;
        while (!frames_[open].folder.valid()) --open;  // the walk's own folder never closes
        for (std::size_t next = open + 1; next <= index; ++next) {
            const Frame& above = frames_[next - 1];
            Descriptor folder(
                openWhileShort([&] { return openFolderAt(above.folder.get(), frames_[next].name.c_str()); },
                               [&] { return closeAllBut(&above); }));
            if (!adopt(frames_[next], std::move(folder))) return false;
            if (next - 1 > 0 && next - 1 != open) {
                frames_[next - 1].folder.close();
                --open_;
            }
        }
        return true;
    }

    // Takes `folder` as the frame's descriptor when it is still the same
    // folder.
    bool adopt(Frame& frame, Descriptor folder) {
        if (!folder.valid()) return false;
        struct statx status;
        if (::statx(folder.get(), "", AT_EMPTY_PATH, STATX_INO, &status) != 0 || !(keyOf(status) == frame.key))
            return false;
        frame.folder = std::move(folder);
        ++open_;
        return true;
    }

    void closeShallowest() {
        for (std::size_t index = 1; index < frames_.size(); ++index) {
            if (frames_[index].folder.valid()) {
                frames_[index].folder.close();
                --open_;
                return;
            }
        }
    }

    // Frees every descriptor of this walk but its own folder's and `keep`'s.
    bool closeAllBut(const Frame* keep) {
        bool closed = false;
        for (std::size_t index = 1; index < frames_.size(); ++index) {
            if (&frames_[index] == keep || !frames_[index].folder.valid()) continue;
            frames_[index].folder.close();
            --open_;
            closed = true;
        }
        return closed;
    }

    bool isAncestor(const FileKey& key) const {
        for (const auto& frame : frames_)
            if (frame.key == key) return true;
        for (const Ancestor* node = above_.get(); node; node = node->parent.get())
            if (node->key == key) return true;
        return false;
    }

    std::shared_ptr<const Ancestor> nodeFor(std::size_t index) {
        if (!frames_[index].node) {
            auto parent = index == 0 ? above_ : nodeFor(index - 1);
            frames_[index].node = std::make_shared<const Ancestor>(Ancestor{frames_[index].key, std::move(parent)});
        }
        return frames_[index].node;
    }

    Run& run_;
    Argument& argument_;
    std::shared_ptr<const Ancestor> above_;
    std::vector<Frame> frames_;
    std::size_t open_ = 0;
    std::uint64_t blocks_ = 0;
};

void walkFolder(FolderTask task) {
    Walker(*task.run, *task.argument).walk(std::move(task));
}

// The argument itself: a folder is walked, anything else is its own size (a
// link is not followed, as du does not follow it).
void walkArgument(Run& run, Argument& argument) {
    struct statx status;
    const unsigned mask = (run.staysOnVolume ? statusMask | STATX_MNT_ID : statusMask) | STATX_MTIME;
    // A folder is opened first and its status read through the descriptor,
    // so its path, many folders deep, is looked up once. What does not open
    // as a folder (a file, a link, an unreadable folder) is read by its path.
    // Calls replaced by a test keep the order they count: status, then open.
    Descriptor opened;
    if (!Replaced<FileSystemCalls>::current()) {
        opened = Descriptor(
            openWhileShort([&] { return openFolderAt(AT_FDCWD, argument.path.c_str()); }, [] { return false; }));
        if (opened.valid() &&
            ::statx(opened.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &status) != 0)
            opened.close();
    }
    if (!opened.valid() && statusAt(AT_FDCWD, argument.path.c_str(), mask, &status) != 0) return;
    argument.measured = true;
    argument.modified = {static_cast<time_t>(status.stx_mtime.tv_sec), static_cast<long>(status.stx_mtime.tv_nsec)};
    argument.root = keyOf(status);
    argument.mount = (status.stx_mask & STATX_MNT_ID) ? status.stx_mnt_id : 0;
    if (!S_ISDIR(status.stx_mode)) {
        if (status.stx_nlink <= 1 || argument.countsOnce(argument.root))
            argument.blocks.fetch_add(status.stx_blocks, std::memory_order_relaxed);
        return;
    }
    argument.blocks.fetch_add(status.stx_blocks, std::memory_order_relaxed);
    Descriptor folder = opened.valid()
                            ? std::move(opened)
                            : Descriptor(openWhileShort([&] { return openFolderAt(AT_FDCWD, argument.path.c_str()); },
                                                        [] { return false; }));
    if (!folder.valid()) return;  // an unreadable folder is its own blocks
    walkFolder(FolderTask{&run, &argument, std::move(folder), argument.root, nullptr, {}});
}

}  // namespace

namespace {

// Walks every path once; `keep` gets each measured argument with its size.
template <typename Keep>
void walkRun(const std::vector<std::string>& paths, bool staysOnVolume, const Keep& keep) {
    Run run;
    run.staysOnVolume = staysOnVolume;
    std::unordered_set<std::string_view> seen;
    for (const auto& path : paths) {
        if (!seen.insert(path).second) continue;
        run.arguments.push_back(std::make_unique<Argument>());
        run.arguments.back()->path = path;
    }
    WalkPool::shared().take(run);
    for (const auto& argument : run.arguments) {
        if (!argument->measured) continue;
        const auto blocks = argument->blocks.load();
        // du shows whole KiB, rounded up.
        const auto kilobytes = blocks / 2 + blocks % 2;
        if (kilobytes > static_cast<std::uint64_t>(ByteCount::largest / 1024)) continue;  // no disk holds that
        keep(*argument, static_cast<std::int64_t>(kilobytes) * 1024);
    }
}

}  // namespace

Sizes measureRun(const std::vector<std::string>& paths, bool staysOnVolume) {
    Sizes sizes;
    walkRun(paths, staysOnVolume,
            [&](const Argument& argument, std::int64_t bytes) { sizes.emplace(argument.path, bytes); });
    return sizes;
}

DatedSizes measureDatedRun(const std::vector<std::string>& paths, bool staysOnVolume) {
    DatedSizes sizes;
    walkRun(paths, staysOnVolume, [&](const Argument& argument, std::int64_t bytes) {
        sizes.emplace(argument.path, DatedSize{bytes, fileDate(argument.modified)});
    });
    return sizes;
}

}  // namespace vantorel::FolderSizing
