#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "Platform/Descriptor.h"
#include "Services/PrivilegedHelper/HelperPeer.h"
#include "Services/PrivilegedHelper/HelperSupport.h"
#include "Services/PrivilegedHelper/KestroHelperProtocol.h"

// The root helper's side of one verified connection: it reports its version
// and, for items the caller's user cannot move without root (apps and their
// system files an administrator installed, installer leftovers), moves them
// into that user's Trash and hands ownership over.
//
// Every request is treated as hostile. The user is taken from the peer's
// credentials, never from the message; the Trash is opened walking down from
// "/" with links refused and must be owned by that user; sources outside the
// allowed places are refused; each request needs an administrator's consent
// for the calling process; and all opening, renaming and chown work goes
// through file descriptors, so neither a planted link nor an extra hard link
// can redirect it. The service is shared by concurrent connections and keeps
// nothing between calls.
namespace vantorel {

class HelperService {
public:
    struct Dependencies {
        // Asks an administrator to approve a request of the peer to move
        // these paths.
        std::function<KestroHelperProtocol::HelperMoveRefusal(const HelperPeer&, const std::vector<std::string>&)>
            askApproval;
        std::function<std::optional<UserRecord>(std::uint32_t uid)> lookUpUser = &UserRecord::lookUp;
    };

    HelperService(HelperIdleTracker& idleTracker, Dependencies dependencies);

    // The reply body to one request.
    std::string reply(const HelperPeer& peer, const KestroHelperProtocol::Request& request);

    // Runs a move request: the user's Trash, the allowed sources, the
    // approval, then each path in order (a path given twice is moved and
    // answered once).
    KestroHelperProtocol::MoveOutcome performMove(const HelperPeer& peer, const std::vector<std::string>& paths,
                                                  const std::optional<std::string>& authorization);

    // The user's Trash ("<home>/.local/share/Trash"), reached after the
    // root-owned links of the home path are resolved.
    static std::filesystem::path trashFolder(const std::filesystem::path& home);

private:
    KestroHelperProtocol::HelperMoveRefusal approval(const HelperPeer& peer,
                                                     const std::optional<std::string>& authorization,
                                                     const std::vector<std::string>& sources) const;

    HelperIdleTracker& idleTracker_;
    Dependencies dependencies_;
};

// The move of one item into an opened Trash, and the walk that gives a
// moved tree to its new owner; the service's per-path steps, open to tests
// and the benchmark.
namespace HelperMoves {

struct OpenedTrash {
    Descriptor files;
    Descriptor info;
};

struct SecureMoveResult {
    bool moved = false;
    bool ownershipComplete = false;
    int failureErrno = 0;
};

// Opens "<trash>/files" and "<trash>/info" from "/" without links; both and
// the Trash itself must be folders owned by `owner`.
std::optional<OpenedTrash> openTrash(const std::filesystem::path& trash, uid_t owner);

// Moves the item at the standardized absolute `path` into the Trash under
// the first free name ("Example.app", "Example 1.app", ...; a name too long
// for its restore record's name is shortened, the record keeps the whole
// path), its restore record first, then re-owns everything moved to uid:gid.
SecureMoveResult secureMoveToTrash(const std::string& path, const OpenedTrash& trash, uid_t uid, gid_t gid);

// Gives the item behind the descriptor, and everything below it, to
// uid:gid, children before their folder, without recursion. False when any
// item kept its owner (a file with a second link, a device, something that
// could not be opened); the walk goes on past every failure.
bool chownRecursively(int item, uid_t uid, gid_t gid);

// The same walk, telling how many walkers shared the tree.
struct ChownWalk {
    bool complete = false;
    std::size_t walkers = 0;
};
ChownWalk chownTree(int item, uid_t uid, gid_t gid);

}  // namespace HelperMoves
}  // namespace vantorel
