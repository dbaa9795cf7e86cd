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

// What the root helper does for one checked peer: answers its version and
// moves items that the peer's user may not move alone (apps an
// administrator installed, their system Library files, installer leftovers)
// into that user's own Trash, then gives them to the user.
//
// It trusts nothing it is sent. The user comes from the connection, the
// Trash is reached from "/" without following a link and must belong to that
// user, every source must lie in an allowed location, an administrator must
// approve every request for the requesting process, and every item is
// opened, renamed and re-owned through descriptors, so no symbolic link is
// followed and no second hard link is given away. One service serves many
// connections at once; it holds no state of its own beyond what it is given.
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

}  // namespace HelperMoves
}  // namespace vantorel
