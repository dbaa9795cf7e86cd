/*
 * Decides when an unused helper process may exit, and answers the system questions it depends on:
 * who an account is, whether it administers the machine, how a folder opens without following
 * links, and which items may move or change owner. The tracker keeps its state in a shared block,
 * where each hold taken and each check armed raises a generation number, and a check that returns
 * with an old number does nothing. No check is pending until start is called, and each successful
 * acquire needs its own release. The other functions report failure through an empty optional,
 * false or an invalid descriptor.
 */
#include "Services/PrivilegedHelper/HelperSupport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Utilities/StandardizedPath.h"

namespace vantorel {

HelperIdleTracker::HelperIdleTracker(double idleInterval, Schedule schedule, std::function<void()> onIdle)
    : state_(std::make_shared<State>()) {
    state_->idleInterval = idleInterval;
    state_->schedule = std::move(schedule);
    state_->onIdle = std::move(onIdle);
}

HelperIdleTracker::~HelperIdleTracker() {
    // A check that has already turned its weak reference into a strong one can still be waiting
    // for the lock. Setting the flag under that lock makes it return without calling onIdle.
    std::lock_guard guard(state_->lock);
    state_->exiting = true;
}

// Call with the lock held. The scheduling step is returned rather than run, so that the caller can
// drop the lock first: a schedule that did its work on the spot would enter check, which takes the
// same non-recursive mutex.
std::function<void()> HelperIdleTracker::armLocked() {
    const std::uint64_t generation = ++state_->generation;
    return [state = state_, generation] {
        // The scheduled work holds the state weakly, so a long interval does not keep the state
        // alive after the tracker is gone.
        state->schedule(state->idleInterval, [weak = std::weak_ptr<State>(state), generation] {
            if (auto alive = weak.lock()) check(*alive, generation);
        });
    };
}

void HelperIdleTracker::start() {
    std::function<void()> arm;
    {
        std::lock_guard guard(state_->lock);
        arm = armLocked();
    }
    arm();
}

bool HelperIdleTracker::acquire() {
    std::lock_guard guard(state_->lock);
    if (state_->exiting) return false;
    ++state_->holds;
    // Makes earlier checks stale even when this hold is given back before they fire. A check armed
    // at generation 1 is outdated by an acquire (2) and the release that arms the next one (3), so
    // the full interval starts again.
    ++state_->generation;
    return true;
}

void HelperIdleTracker::release() {
    std::function<void()> arm;
    {
        std::lock_guard guard(state_->lock);
        // Clamped at zero, since a negative count would swallow the next acquire. With two holds,
        // the first release leaves 1 and returns; the second reaches 0 and arms a check.
        state_->holds = std::max(state_->holds - 1, 0);
        if (state_->holds > 0) return;
        arm = armLocked();
    }
    arm();
}

void HelperIdleTracker::check(State& state, std::uint64_t generation) {
    {
        std::lock_guard guard(state.lock);
        // The test and the flag share one locked section. An acquire that gets the lock first
        // makes this check return, and one that comes later sees the flag and is refused.
        if (state.exiting || state.holds != 0 || state.generation != generation) return;
        state.exiting = true;
    }
    // Called without the lock, so onIdle may use the tracker without deadlock. It runs at most
    // once, because exiting is never cleared.
    state.onIdle();
}

HelperIdleTracker::Schedule HelperIdleTracker::detachedThreadSchedule() {
    return [](double seconds, std::function<void()> work) {
        // Each call costs one sleeping thread until its interval ends. Nothing can cancel it,
        // which is why stale checks are recognized by generation instead.
        std::thread([seconds, work = std::move(work)] {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            work();
        }).detach();
    };
}

std::optional<UserRecord> UserRecord::lookUp(std::uint32_t uid) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit; 16384 bytes is then the first guess.
    std::vector<char> buffer(size < 1 ? 16384 : static_cast<std::size_t>(size), '\0');
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the strings did not fit. The buffer doubles while it is below 1 MiB; from
        // there on, ERANGE falls through to the test below and ends in nullopt.
        if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
            buffer.assign(buffer.size() * 2, '\0');
            continue;
        }
        // An unknown user is no error for getpwuid_r: it returns 0 and leaves found null, so both
        // are tested.
        if (error != 0 || found == nullptr || entry.pw_name == nullptr || entry.pw_dir == nullptr ||
            *entry.pw_name == '\0' || *entry.pw_dir == '\0')
            return std::nullopt;
        // The entry's strings point into buffer, so they must be copied into the record before
        // this function returns.
        return UserRecord{entry.pw_name, entry.pw_gid, standardizedPath(entry.pw_dir)};
    }
}

namespace AdministratorMembership {
namespace {

constexpr std::size_t largestGroupBuffer = std::size_t{1} << 20;

std::optional<gid_t> groupID(const char* name) {
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::size_t bytes = size <= 0 ? 16384 : static_cast<std::size_t>(size);
    while (bytes <= largestGroupBuffer) {
        std::vector<char> buffer(bytes, '\0');
        group entry{};
        group* found = nullptr;
        const int error = ::getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE) {
            // Starting from 16384 bytes, the last size tried is 1 MiB; the next doubling ends the
            // loop with nullopt.
            bytes *= 2;
            continue;
        }
        if (error != 0 || found == nullptr) return std::nullopt;
        return entry.gr_gid;
    }
    return std::nullopt;
}

}  // namespace

std::optional<gid_t> adminGroupID() {
    // The first group that exists decides, whoever its members are. On a machine with both "sudo"
    // and "wheel", belonging to "wheel" alone does not count.
    for (const char* name : {"sudo", "wheel", "admin"}) {
        if (auto id = groupID(name)) return id;
    }
    return std::nullopt;
}

bool includes(const std::string& userName, std::uint32_t primaryGID) {
    const auto admin = adminGroupID();
    if (!admin) return false;
    constexpr int mostGroups = 4096;
    int room = 32;
    for (;;) {
        std::vector<gid_t> list(static_cast<std::size_t>(room));
        int count = room;
        // A negative result means the list did not fit, and count then holds the number needed.
        // The list includes the primary group passed in, so that group needs no test of its own.
        if (::getgrouplist(userName.c_str(), primaryGID, list.data(), &count) >= 0) {
            list.resize(static_cast<std::size_t>(std::max(count, 0)));
            return std::find(list.begin(), list.end(), *admin) != list.end();
        }
        // Doubling guarantees growth even if count was not raised. From 32, a reported 100 makes
        // room for 100 at once, while a reported 5000 exceeds the limit and answers false.
        room = std::max(room * 2, count);
        if (room > mostGroups) return false;
    }
}

}  // namespace AdministratorMembership

namespace HelperDirectory {

Descriptor openWithoutFollowingSymlinks(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (text.empty() || text.front() != '/') {
        errno = EINVAL;
        return {};
    }
    std::vector<std::string> components;
    std::size_t start = 1;
    // The bound includes text.size(), so a trailing slash yields an empty last component: "/a/b"
    // gives "a" and "b", but "/a/" gives "a" and "", which is refused below.
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        components.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (components.size() == 1 && components.front().empty()) components.clear();  // the path "/"
    for (const auto& component : components) {
        if (component.empty() || component == "." || component == "..") {
            // Refused before any system call: record a reason of our own
            // rather than whatever the last call left behind.
            errno = EINVAL;
            return {};
        }
    }
    constexpr int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    Descriptor current(::open("/", flags));
    if (!current.valid()) return {};
    for (const auto& component : components) {
        // O_NOFOLLOW guards only the last component of a call, so each component gets its own.
        // Opening relative to the folder already held also means that renaming a parent meanwhile
        // cannot redirect the walk.
        Descriptor next(::openat(current.get(), component.c_str(), flags | O_NOFOLLOW));
        if (!next.valid()) {
            // Saved first, because fstatat may overwrite errno.
            const int error = errno;
            struct stat status {};
            // A link refused by O_NOFOLLOW reads as "not a folder" for a
            // search-only open; callers are told it was a link.
            const bool isLink = ::fstatat(current.get(), component.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                                S_ISLNK(status.st_mode);
            errno = isLink ? ELOOP : error;
            return {};
        }
        current = std::move(next);
    }
    return current;
}

}  // namespace HelperDirectory

namespace HelperLinkPolicy {

std::optional<int> refusal(mode_t mode, nlink_t linkCount, bool isAppBundlePath) {
    const mode_t type = mode & S_IFMT;
    if (type != S_IFDIR && type != S_IFREG) return typeRefusal;
    if (isAppBundlePath && type != S_IFDIR) return typeRefusal;
    // Folders are exempt because their link count can rise with each subfolder and does not
    // indicate a second name.
    if (type == S_IFREG && linkCount >= 2) return EMLINK;
    return std::nullopt;
}

bool mayChangeOwner(mode_t mode, nlink_t linkCount) {
    const mode_t type = mode & S_IFMT;
    if (type == S_IFDIR) return true;
    if (type == S_IFCHR || type == S_IFBLK) return false;
    // Wider than refusal: a symbolic link, socket or pipe with a single link passes here, though
    // refusal turns it away.
    return linkCount <= 1;
}

}  // namespace HelperLinkPolicy
}  // namespace vantorel
