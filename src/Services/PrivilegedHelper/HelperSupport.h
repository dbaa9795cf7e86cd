#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

#include "Platform/Descriptor.h"

// The small rules the root helper lives by, shared with the application's
// move client: when to exit, who the peer is, whether it administers the
// machine, how a folder is reached without following a link, and which items
// a root process must neither move nor give away. Every function here is
// safe on any thread: the idle tracker guards itself with its lock, the rest
// hold no state.
namespace vantorel {

// Lets the helper exit once nobody has used it for a while. A hold is taken
// per accepted connection and per running request; a check armed when the
// last hold goes fires only if no hold was taken since, so a request racing
// the idle exit either keeps the helper alive or is refused, never cut off.
class HelperIdleTracker {
public:
    // Runs the work once, on any thread, after the interval in seconds.
    using Schedule = std::function<void(double seconds, std::function<void()> work)>;

    HelperIdleTracker(double idleInterval, Schedule schedule, std::function<void()> onIdle);
    // Checks still pending find the tracker gone and do nothing.
    ~HelperIdleTracker();
    HelperIdleTracker(const HelperIdleTracker&) = delete;
    HelperIdleTracker& operator=(const HelperIdleTracker&) = delete;

    // Arms the first check, so a helper started and never used still exits.
    void start();
    // Takes a hold; false without one once the tracker has decided to exit.
    bool acquire();
    // Gives a hold back; the last one arms a check. An unmatched release only
    // arms a check.
    void release();

    // A schedule that runs the work on a detached thread after the interval.
    static Schedule detachedThreadSchedule();

private:
    struct State {
        std::mutex lock;
        int holds = 0;
        std::uint64_t generation = 0;
        bool exiting = false;
        double idleInterval = 0;
        Schedule schedule;
        std::function<void()> onIdle;
    };

    std::function<void()> armLocked();
    static void check(State& state, std::uint64_t generation);

    // Shared with the scheduled checks, which hold it weakly.
    std::shared_ptr<State> state_;
};

// The account of a user ID, from the user database.
struct UserRecord {
    std::string name;
    std::uint32_t primaryGID = 0;
    std::filesystem::path home;  // standardized

    static std::optional<UserRecord> lookUp(std::uint32_t uid);

    bool operator==(const UserRecord&) const = default;
};

namespace AdministratorMembership {

// The group whose members administer this machine: "sudo", else "wheel",
// else "admin". None when the machine has none of them.
std::optional<gid_t> adminGroupID();

// Whether the user is a member of the administrators' group, by primary
// group or supplementary membership. A group list that needs more than 4,096
// entries answers false.
bool includes(const std::string& userName, std::uint32_t primaryGID);

}  // namespace AdministratorMembership

namespace HelperDirectory {

// The folder opened component by component from "/", never through a
// symbolic link; the descriptor is search-only (O_PATH). Nothing is opened
// for a relative path or one with an empty, "." or ".." component. An
// invalid descriptor when a component is missing, a link or no folder.
Descriptor openWithoutFollowingSymlinks(const std::filesystem::path& path);

}  // namespace HelperDirectory

namespace HelperLinkPolicy {

// The refusal for a moved item: neither folder nor regular file, or a
// ".app" that is no folder (the type refusal); a regular file with a second
// hard link (EMLINK), since moving it would leave the other name behind
// while its owner changes. None when the item may move.
inline constexpr int typeRefusal = 79;
std::optional<int> refusal(mode_t mode, nlink_t linkCount, bool isAppBundlePath);

// Whether a root process may give the item to the user: folders, and other
// items with a single link; never a device node, which would hand the user
// the device.
bool mayChangeOwner(mode_t mode, nlink_t linkCount);

}  // namespace HelperLinkPolicy

}  // namespace vantorel
