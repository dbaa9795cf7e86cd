#include "Services/PrivilegedHelper/HelperService.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "Platform/Log.h"
#include "Platform/Trash.h"
#include "Services/PrivilegedHelper/KestroHelperConstants.h"
#include "Services/PrivilegedHelper/MacOSInstallLeftovers.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

using namespace KestroHelperProtocol;

namespace {

template <typename... Args>
void logMove(fmt::format_string<Args...> format, Args&&... args) {
    logMessage(serviceName, "move", fmt::format(format, std::forward<Args>(args)...));
}

// Descriptors kept open while a deep tree is walked; folders further up are
// reopened through ".." and recognised by their identity.
constexpr std::size_t openFolderWindow = 64;
constexpr int mostCandidates = 10'000;
constexpr int itemFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// "Example.app" → "Example 1.app", "archive.tar.gz" → "archive.tar 1.gz",
// "notes" → "notes 1"; a long name is shortened before its number, so that
// its restore record's name still fits.
std::string helperCandidateName(const std::string& name, int attempt) {
    if (attempt == 0) return Trash::entryName(name);
    const auto dot = name.rfind('.');
    const bool extension = dot != std::string::npos && dot != 0 && dot + 1 < name.size() && name.size() - dot <= 17;
    if (!extension) return Trash::entryName(name, fmt::format(" {}", attempt));
    return Trash::entryName(name.substr(0, dot), fmt::format(" {}{}", attempt, name.substr(dot)));
}

// The restore record first, then the item under the same name, never
// replacing anything; the record goes again when the item cannot follow.
int renameToUniqueDestination(const std::string& path, int parent, const std::string& name,
                              const HelperMoves::OpenedTrash& trash, uid_t uid, gid_t gid) {
    const auto placed = Trash::placeInTrash(
        parent, name, trash.files.get(), trash.info.get(), Trash::infoFileContents(path),
        [&name](int attempt) -> std::optional<std::string> {
            if (attempt >= mostCandidates) return std::nullopt;
            return helperCandidateName(name, attempt);
        },
        Trash::EntryOwner{uid, gid});
    return placed.error;
}

bool changeOwner(int item, const struct stat& status, uid_t uid, gid_t gid) {
    if (!HelperLinkPolicy::mayChangeOwner(status.st_mode, status.st_nlink)) {
        logMove("kept the owner of a file with {} links", status.st_nlink);
        return false;
    }
    return ::fchownat(item, "", uid, gid, AT_EMPTY_PATH) == 0;
}

std::optional<std::vector<std::string>> entryNames(int folder) {
    const int duplicate = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0) return std::nullopt;
    DIR* stream = ::fdopendir(duplicate);
    if (stream == nullptr) {
        ::close(duplicate);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(stream);
    return names;
}

struct Folder {
    Descriptor descriptor;  // readable; closed while far above the walk
    dev_t device = 0;
    ino_t inode = 0;
    // Only root can change its entries, so they may be handled by name.
    bool sealed = false;
    std::vector<std::string> names;
    std::size_t next = 0;
};

std::optional<Folder> openFolder(int item, const struct stat& status) {
    Descriptor readable(::openat(item, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable.valid()) return std::nullopt;
    auto names = entryNames(readable.get());
    if (!names) return std::nullopt;
    const bool sealed = status.st_uid == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    return Folder{std::move(readable), status.st_dev, status.st_ino, sealed, std::move(*names), 0};
}

// One entry of a folder being walked: a folder to enter, or an item re-owned
// here. Entries of a sealed folder are handled by name (nobody can swap
// them); elsewhere each is pinned by a descriptor first.
std::optional<Folder> visitEntry(const Folder& folder, const std::string& name, dev_t device, uid_t uid, gid_t gid,
                                 bool& complete) {
    struct stat status {};
    if (folder.sealed) {
        if (::fstatat(folder.descriptor.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            complete = false;
            return std::nullopt;
        }
        if (!S_ISDIR(status.st_mode)) {
            if (!HelperLinkPolicy::mayChangeOwner(status.st_mode, status.st_nlink)) {
                logMove("kept the owner of a file with {} links", status.st_nlink);
                complete = false;
            } else if (::fchownat(folder.descriptor.get(), name.c_str(), uid, gid, AT_SYMLINK_NOFOLLOW) != 0) {
                complete = false;
            }
            return std::nullopt;
        }
    }
    Descriptor item(::openat(folder.descriptor.get(), name.c_str(), itemFlags));
    if (!item.valid() || ::fstat(item.get(), &status) != 0) {
        complete = false;
        return std::nullopt;
    }
    if (!S_ISDIR(status.st_mode)) {
        if (!changeOwner(item.get(), status, uid, gid)) complete = false;
        return std::nullopt;
    }
    // A file system mounted inside the moved tree is not the user's to own.
    if (status.st_dev != device) {
        complete = false;
        return std::nullopt;
    }
    auto entered = openFolder(item.get(), status);
    if (!entered) complete = false;
    return entered;
}

// The identity-checked parent of a folder whose descriptor was closed.
bool reopenParent(Folder& parent, int child) {
    Descriptor reopened(::openat(child, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!reopened.valid() || ::fstat(reopened.get(), &status) != 0 || status.st_dev != parent.device ||
        status.st_ino != parent.inode)
        return false;
    parent.descriptor = std::move(reopened);
    return true;
}

// Sub-folders of the moved folder waiting for a walker, opened already. The
// folder that hands them out walks one itself once enough wait, so the
// number of descriptors held stays small whatever the folder's width.
class SubtreeQueue {
public:
    explicit SubtreeQueue(std::size_t room) : room_(room) {}

    // False when the queue is full: the caller walks the sub-folder itself.
    bool offer(Folder& folder) {
        {
            std::lock_guard guard(lock_);
            if (waiting_.size() >= room_) return false;
            waiting_.push_back(std::move(folder));
        }
        ready_.notify_one();
        return true;
    }

    // The next sub-folder, or none once every one was handed out.
    std::optional<Folder> take() {
        std::unique_lock guard(lock_);
        ready_.wait(guard, [&] { return !waiting_.empty() || closed_; });
        if (waiting_.empty()) return std::nullopt;
        Folder folder = std::move(waiting_.front());
        waiting_.pop_front();
        return folder;
    }

    void close() {
        {
            std::lock_guard guard(lock_);
            closed_ = true;
        }
        ready_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<Folder> waiting_;
    std::size_t room_;
    bool closed_ = false;
};

struct SharedWalk {
    dev_t device = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    std::atomic<bool> complete{true};
    // Cleared when a folder could not be reopened as itself: the tree
    // changed under the walk, and nothing above is given away.
    std::atomic<bool> intact{true};
};

// Re-owns everything below `root` and then `root` itself, children before
// their folder, without recursion.
void walkSubtree(Folder root, SharedWalk& walk) {
    bool complete = true;
    std::vector<Folder> stack;
    stack.push_back(std::move(root));
    while (!stack.empty() && walk.intact.load(std::memory_order_relaxed)) {
        Folder& folder = stack.back();
        if (folder.next < folder.names.size()) {
            const std::string& name = folder.names[folder.next++];
            auto entered = visitEntry(folder, name, walk.device, walk.uid, walk.gid, complete);
            if (entered) {
                if (stack.size() >= openFolderWindow) stack[stack.size() - openFolderWindow].descriptor.close();
                stack.push_back(std::move(*entered));
            }
            continue;
        }
        // Every entry is done: the folder itself, then back to its parent.
        if (::fchownat(folder.descriptor.get(), "", walk.uid, walk.gid, AT_EMPTY_PATH) != 0) complete = false;
        Descriptor finished = std::move(folder.descriptor);
        stack.pop_back();
        if (!stack.empty() && !stack.back().descriptor.valid() && !reopenParent(stack.back(), finished.get())) {
            walk.intact = false;
            return;
        }
    }
    if (!complete) walk.complete = false;
}

// Walkers of one tree at most: the processors this helper may run on.
std::size_t walkerLimit() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
    return std::clamp<std::size_t>(static_cast<std::size_t>(CPU_COUNT(&allowed)), 1, 8);
}

}  // namespace

namespace HelperMoves {

// A large tree costs two calls an item (its status for the link rule, then
// its owner); its sub-folders are shared among walkers on their own threads,
// each item checked exactly as one walker would.
ChownWalk chownTree(int item, uid_t uid, gid_t gid) {
    struct stat status {};
    if (::fstat(item, &status) != 0) return {false, 0};
    if (!S_ISDIR(status.st_mode)) return {changeOwner(item, status, uid, gid), 1};
    auto top = openFolder(item, status);
    if (!top) return {false, 0};
    SharedWalk walk;
    walk.device = status.st_dev;
    walk.uid = uid;
    walk.gid = gid;
    const std::size_t most = walkerLimit();
    SubtreeQueue queue(2 * most);
    const auto helpOut = [&] {
        while (auto folder = queue.take()) walkSubtree(std::move(*folder), walk);
    };
    // Every helper is let go and joined on any way out.
    struct Helpers {
        SubtreeQueue& queue;
        std::vector<std::thread> threads;
        ~Helpers() { joinAll(); }
        void joinAll() {
            queue.close();
            for (auto& thread : threads)
                if (thread.joinable()) thread.join();
        }
    } helping{queue, {}};
    auto& helpers = helping.threads;
    bool complete = true;
    for (const auto& name : top->names) {
        if (!walk.intact.load(std::memory_order_relaxed)) break;
        auto entered = visitEntry(*top, name, walk.device, uid, gid, complete);
        if (!entered) continue;
        if (helpers.size() + 1 < most) {
            try {
                helpers.emplace_back(helpOut);
            } catch (const std::system_error&) {
                // No thread to be had: this one walks on alone.
            }
        }
        if (helpers.empty() || !queue.offer(*entered)) walkSubtree(std::move(*entered), walk);
    }
    queue.close();
    helpOut();
    helping.joinAll();
    if (!walk.intact) return {false, helpers.size() + 1};
    if (::fchownat(top->descriptor.get(), "", uid, gid, AT_EMPTY_PATH) != 0) complete = false;
    return {complete && walk.complete, helpers.size() + 1};
}

bool chownRecursively(int item, uid_t uid, gid_t gid) {
    return chownTree(item, uid, gid).complete;
}

std::optional<OpenedTrash> openTrash(const std::filesystem::path& trash, uid_t owner) {
    auto ownedFolder = [owner](int descriptor) {
        struct stat status {};
        return ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == owner;
    };
    Descriptor folder = HelperDirectory::openWithoutFollowingSymlinks(trash);
    if (!folder.valid() || !ownedFolder(folder.get())) return std::nullopt;
    constexpr int flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    OpenedTrash opened{Descriptor(::openat(folder.get(), "files", flags)),
                       Descriptor(::openat(folder.get(), "info", flags))};
    if (!opened.files.valid() || !opened.info.valid() || !ownedFolder(opened.files.get()) ||
        !ownedFolder(opened.info.get()))
        return std::nullopt;
    return opened;
}

SecureMoveResult secureMoveToTrash(const std::string& path, const OpenedTrash& trash, uid_t uid, gid_t gid) {
    auto notMoved = [](int error) { return SecureMoveResult{false, false, error}; };
    const std::string name = lastComponent(path);
    if (name.empty()) return notMoved(EINVAL);
    Descriptor parent = HelperDirectory::openWithoutFollowingSymlinks(parentPath(path));
    if (!parent.valid()) return notMoved(errno);
    Descriptor item(::openat(parent.get(), name.c_str(), itemFlags));
    if (!item.valid()) return notMoved(errno);
    struct stat status {};
    if (::fstat(item.get(), &status) != 0) return notMoved(errno);
    if (S_ISLNK(status.st_mode)) return notMoved(ELOOP);  // moved or not, a link is left alone
    if (auto refusal = HelperLinkPolicy::refusal(status.st_mode, status.st_nlink, lowercasedExtension(name) == "app")) {
        logMove("refusing {} (type {}, links {})", path, status.st_mode & S_IFMT, status.st_nlink);
        return notMoved(*refusal);
    }
    if (const int error = renameToUniqueDestination(path, parent.get(), name, trash, uid, gid); error != 0)
        return notMoved(error);
    // Re-owned through the descriptor opened before the move, never by a
    // name that could meanwhile stand for something else.
    const bool complete = chownRecursively(item.get(), uid, gid);
    if (!complete) logMove("moved {} but could not update every owner", path);
    return SecureMoveResult{true, complete, 0};
}

}  // namespace HelperMoves

HelperService::HelperService(HelperIdleTracker& idleTracker, Dependencies dependencies)
    : idleTracker_(idleTracker), dependencies_(std::move(dependencies)) {}

std::string HelperService::reply(const HelperPeer& peer, const Request& request) {
    if (request.operation == Operation::helperVersion) return encodeVersionReply();
    return encodeMoveReply(request.operation, performMove(peer, request.paths, request.authorization));
}

std::filesystem::path HelperService::trashFolder(const std::filesystem::path& home) {
    // Some systems keep homes behind a link of root's ("/home" → "/var/home");
    // only such links are resolved, and the Trash itself is then reached
    // without following any.
    std::filesystem::path resolved = "/";
    std::vector<std::string> pending;
    for (const auto& part : std::filesystem::path(standardizedPath(home)).relative_path()) pending.push_back(part);
    std::reverse(pending.begin(), pending.end());
    for (int links = 0; !pending.empty();) {
        const std::string part = pending.back();
        pending.pop_back();
        const auto next = resolved / part;
        struct stat status {
        }, parent{};
        if (::lstat(next.c_str(), &status) == 0 && S_ISLNK(status.st_mode) && status.st_uid == 0 &&
            ::lstat(resolved.c_str(), &parent) == 0 && parent.st_uid == 0 && ++links <= 40) {
            std::error_code error;
            const auto target = std::filesystem::read_symlink(next, error);
            if (!error) {
                std::vector<std::string> parts;
                for (const auto& piece : target.relative_path()) parts.push_back(piece);
                for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.push_back(*it);
                if (target.is_absolute()) resolved = "/";
                continue;
            }
        }
        resolved = next;
    }
    return std::filesystem::path(standardizedPath(resolved)) / ".local/share/Trash";
}

HelperMoveRefusal HelperService::approval(const HelperPeer& peer, const std::optional<std::string>& authorization,
                                          const std::vector<std::string>& sources) const {
    // Membership of the administrators' group is no approval: any process of
    // an administrator, whatever drives it, could then move system files
    // silently. Every request needs an administrator's yes for its process.
    if (!authorization) return HelperMoveRefusal::notAdministrator;
    if (authorization->size() != authorizationBytes) {
        logMove("refusing an authorization of {} bytes", authorization->size());
        return HelperMoveRefusal::approvalUnavailable;
    }
    if (!dependencies_.askApproval) return HelperMoveRefusal::approvalUnavailable;
    return dependencies_.askApproval(peer, sources);
}

MoveOutcome HelperService::performMove(const HelperPeer& peer, const std::vector<std::string>& requested,
                                       const std::optional<std::string>& authorization) {
    idleTracker_.acquire();
    struct Release {
        HelperIdleTracker& tracker;
        ~Release() { tracker.release(); }
    } release{idleTracker_};

    const auto user = peer.uid == 0 ? std::nullopt : dependencies_.lookUpUser(peer.uid);
    if (!user) {
        logMove("refusing request with invalid peer uid {}", peer.uid);
        return MoveOutcome{{}, {}, {}, HelperMoveRefusal::invalidPeer};
    }
    const auto trashPath = trashFolder(user->home);
    const auto trash = HelperMoves::openTrash(trashPath, peer.uid);
    if (!trash) {
        logMove("refusing invalid Trash directory {}", trashPath.string());
        return MoveOutcome{{}, {}, {}, HelperMoveRefusal::invalidTrash};
    }

    // A path given twice is one item: moved and answered once.
    std::vector<std::string> paths;
    std::set<std::string_view> seen;
    for (const auto& path : requested)
        if (seen.insert(path).second) paths.push_back(path);

    auto allowedSources = [&](MoveOutcome& outcome) {
        std::vector<std::string> sources;
        bool ruleHolds = false;
        const auto installRoot = MacOSInstallLeftovers::root();
        for (const auto& path : paths) {
            if (KestroHelperConstants::isAllowedInstallLeftoverLocation(path, installRoot)) {
                ruleHolds = MacOSInstallLeftovers::isLeftover(installRoot, MacOSInstallLeftovers::systemVersionFile(),
                                                              MacOSInstallLeftovers::installHistoryFile(),
                                                              std::chrono::system_clock::now());
                break;
            }
        }
        for (const auto& path : paths) {
            if (KestroHelperConstants::isAllowedMoveSource(path, user->home, ruleHolds)) {
                sources.push_back(path);
            } else {
                logMove("refusing source outside allowed locations {}", standardizedPath(path));
                outcome.failureCodes[path] = outsideAllowedLocations;
            }
        }
        return sources;
    };

    MoveOutcome outcome;
    auto sources = allowedSources(outcome);
    if (sources.empty()) return outcome;
    if (const auto decision = approval(peer, authorization, sources); decision != HelperMoveRefusal::accepted) {
        logMove("refusing non-administrator peer uid {} (refusal {})", peer.uid, static_cast<long>(decision));
        return MoveOutcome{{}, {}, {}, decision};
    }
    logMove("an administrator approved the request of peer uid {}", peer.uid);
    // Vetted again: the dialog may have stayed open for a long time.
    outcome = MoveOutcome{};
    sources = allowedSources(outcome);

    for (const auto& path : sources) {
        const auto result = HelperMoves::secureMoveToTrash(standardizedPath(path), *trash, peer.uid, peer.gid);
        if (result.moved) {
            outcome.moved.push_back(path);
            if (!result.ownershipComplete) outcome.ownershipIncomplete.push_back(path);
        } else {
            logMove("move failed for {} (errno {})", path, result.failureErrno);
            outcome.failureCodes[path] = result.failureErrno;
        }
    }
    return outcome;
}

}  // namespace vantorel
