#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "Services/PrivilegedHelper/KestroHelperProtocol.h"

namespace vantorel {

// The privileged helper's verdict on a whole move request; it travels as
// its number.
using HelperMoveRefusal = KestroHelperProtocol::HelperMoveRefusal;

// None for a number that names no refusal.
std::optional<HelperMoveRefusal> helperMoveRefusalFromRawValue(std::int64_t raw);

// What one move request produced. Every requested item appears once, in
// request order, in one of `moved`, `failed` or `indeterminate`.
struct PrivilegedMoveResult {
    std::vector<std::filesystem::path> moved;
    std::vector<std::filesystem::path> failed;
    // Items whose fate is unknown: no answer in time, or the connection
    // failed after the request went out. They may have moved after all.
    std::vector<std::filesystem::path> indeterminate;
    // Moved, but some item inside could not be given to the user.
    std::vector<std::filesystem::path> ownershipIncomplete;
    // False only when no request reached the helper.
    bool helperAvailable = true;
    HelperMoveRefusal refusal = HelperMoveRefusal::accepted;
    // The helper's failure code of each failed item that has one.
    std::map<std::filesystem::path, int> failureCodes;

    // Every URL failed because the helper could not be reached.
    static PrivilegedMoveResult unavailable(const std::vector<std::filesystem::path>& urls);

    bool operator==(const PrivilegedMoveResult&) const = default;
};

class PrivilegedMoveClient;

namespace PrivilegedUninstall {

// Moves items to the Trash with administrator rights through the helper,
// blocking until it answers. The deleter holds one of these and tests put
// their own in its place.
using Mover = std::function<PrivilegedMoveResult(const std::vector<std::filesystem::path>&)>;

// The deleter's one door to the helper, over the application's client and
// the user's home trash. Every call gets an answer: an empty list is an
// empty result without contacting the helper; a request that could not be
// sent is every URL failed with `helperAvailable` false.
PrivilegedMoveResult moveToTrash(const std::vector<std::filesystem::path>& urls);

// The same over a given client; the home trash's folders are made (0700)
// before the request, so the helper finds the Trash it moves into.
PrivilegedMoveResult moveToTrashThrough(PrivilegedMoveClient& client, const std::vector<std::filesystem::path>& urls,
                                        const std::filesystem::path& homeTrash);

}  // namespace PrivilegedUninstall
}  // namespace vantorel
