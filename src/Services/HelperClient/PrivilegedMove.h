#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vantorel {

// The privileged helper's verdict on a whole move request; it travels as
// its number.
enum class HelperMoveRefusal : int {
    accepted = 0,
    notAdministrator = 1,
    invalidTrash = 2,
    invalidPeer = 3,
    approvalUnavailable = 4,
};

// None for a number that names no refusal.
std::optional<HelperMoveRefusal> helperMoveRefusalFromRawValue(int raw);

// The helper's answer to a move request.
struct PrivilegedMoveResult {
    std::vector<std::filesystem::path> moved;
    std::vector<std::filesystem::path> failed;
    // Moves whose outcome the helper could not tell.
    std::vector<std::filesystem::path> indeterminate;
    // Moved, but not fully handed over to the user.
    std::vector<std::filesystem::path> ownershipIncomplete;
    bool helperAvailable = true;
    HelperMoveRefusal refusal = HelperMoveRefusal::accepted;
    // The error number of each failed move.
    std::map<std::filesystem::path, int> failureCodes;

    // Every URL failed because the helper could not be reached.
    static PrivilegedMoveResult unavailable(const std::vector<std::filesystem::path>& urls);

    bool operator==(const PrivilegedMoveResult&) const = default;
};

namespace PrivilegedUninstall {

// Moves items to the Trash with administrator rights through the helper,
// blocking until it answers. The deleter holds one of these and tests put
// their own in its place.
using Mover = std::function<PrivilegedMoveResult(const std::vector<std::filesystem::path>&)>;

// The application's mover. An empty list answers an empty result. Until
// the helper daemon and its client exist on this platform the helper is
// never reachable: every URL comes back failed with `helperAvailable`
// false, which the deleter reports as needing the administrator set-up.
PrivilegedMoveResult moveToTrash(const std::vector<std::filesystem::path>& urls);

}  // namespace PrivilegedUninstall
}  // namespace vantorel
