/*
 * Builds the rows for junk findings and trims them to fewer locations. Every way of making a row
 * ends in `makeFixed`, which derives the id, total size and hashes into one block that copies of
 * the row share. The public constructors work out the standardized paths themselves, while `found`
 * and `restoring` take them as given. Trimming normally builds a new block, and edits the old one
 * only when no unrelated row reads it. Equality and hashing at the end cover the changeable fields
 * as well as the block.
 */
#include "Models/CacheItem.h"

#include <algorithm>

#include "Models/PlaceHashes.h"
#include "Utilities/ByteCount.h"
#include "Utilities/Formatting.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {
namespace {

// The two prefixes keep keyed and path-only ids apart: a key "/a" gives "def:/a", a path "/a"
// gives "path:/a".
std::string keyedId(const std::string& key) {
    return "def:" + key;
}
std::string pathId(const std::string& standardized) {
    return "path:" + standardized;
}

// Entry i belongs to location i; trimming relies on this pairing.
std::vector<std::string> standardizedPathsOf(const std::vector<CacheLocation>& locations) {
    std::vector<std::string> result;
    result.reserve(locations.size());
    for (const auto& location : locations) result.push_back(standardizedPath(location.path));
    return result;
}

// Moved in: a braced list would copy the location, its parsed path part by
// part, and a scan makes thousands of these.
std::vector<CacheLocation> oneLocation(CacheLocation location) {
    std::vector<CacheLocation> locations;
    locations.reserve(1);
    locations.push_back(std::move(location));
    return locations;
}

}  // namespace

// The `Derive` tag selects the private constructor that both public ones share.
CacheItem::CacheItem(std::optional<std::string> definitionKey, CacheLocation location, std::string appName,
                     bool isSelected, SafetyInfo safetyInfo, ReinstallSafetyStatus reinstallSafety,
                     GitWorktreeStatus gitStatus)
    : CacheItem(std::move(definitionKey), oneLocation(std::move(location)), std::move(appName), isSelected,
                std::move(safetyInfo), reinstallSafety, gitStatus, Derive{}) {}

CacheItem::CacheItem(std::string definitionKey, std::vector<CacheLocation> locations, std::string appName,
                     bool isSelected, SafetyInfo safetyInfo, ReinstallSafetyStatus reinstallSafety,
                     GitWorktreeStatus gitStatus)
    : CacheItem(std::optional(std::move(definitionKey)), std::move(locations), std::move(appName), isSelected,
                std::move(safetyInfo), reinstallSafety, gitStatus, Derive{}) {}

CacheItem::CacheItem(std::optional<std::string> definitionKey, std::vector<CacheLocation> locations,
                     std::string appName, bool isSelected, SafetyInfo safetyInfo, ReinstallSafetyStatus reinstallSafety,
                     GitWorktreeStatus gitStatus, Derive)
    : appName(std::move(appName)),
      isSelected(isSelected),
      safetyInfo(std::move(safetyInfo)),
      reinstallSafety(reinstallSafety),
      gitStatus(gitStatus) {
    // Done in its own statement because the next one moves `locations` away, and the order in
    // which call arguments are evaluated isn't fixed.
    auto standardized = standardizedPathsOf(locations);
    fixed_ = makeFixed(std::move(definitionKey), std::move(locations), std::move(standardized));
}

std::shared_ptr<const CacheItem::Fixed> CacheItem::makeFixed(std::optional<std::string> definitionKey,
                                                             std::vector<CacheLocation> locations,
                                                             std::vector<std::string> standardizedPaths) {
    // Made as a plain `Fixed`, not a const one: `keepOnlyLocationsInPlace` casts the const away
    // and writes to it, which would be undefined on an object created const.
    auto fixed = std::make_shared<Fixed>();
    // The id is taken before the key and paths are moved into the block. Without a key only the
    // first path counts, so "/a/b" followed by "/c" gives "path:/a/b"; with no path at all the id
    // is just "path:".
    if (definitionKey)
        fixed->id = keyedId(*definitionKey);
    else
        fixed->id = pathId(standardizedPaths.empty() ? std::string() : standardizedPaths.front());
    for (const auto& location : locations) fixed->sizeBytes = ByteCount::sum(fixed->sizeBytes, location.sizeBytes);
    fixed->definitionKey = std::move(definitionKey);
    fixed->locations = std::move(locations);
    fixed->standardizedPaths = std::move(standardizedPaths);
    // `pathHashes` runs parallel to the paths, one entry each. `folderHashes` is collected across
    // all the paths and has no such pairing.
    fixed->pathHashes.reserve(fixed->standardizedPaths.size());
    for (const auto& path : fixed->standardizedPaths) {
        fixed->pathHashes.push_back(std::hash<std::string>{}(path));
        PlaceHashes::addEnclosingFolders(path, fixed->folderHashes);
    }
    return fixed;
}

// One empty block serves every row that holds none, so the accessors can return references without
// a null check of their own.
const CacheItem::Fixed& CacheItem::noFixed() {
    static const Fixed none;
    return none;
}

// Compares the fields held in the row first, then settles copies that share a block by pointer,
// without reading their folders.
bool CacheItem::operator==(const CacheItem& other) const {
    if (appName != other.appName || isSelected != other.isSelected || safetyInfo != other.safetyInfo ||
        reinstallSafety != other.reinstallSafety || gitStatus != other.gitStatus)
        return false;
    if (fixed_ == other.fixed_) return true;
    const auto& mine = fixed();
    const auto& theirs = other.fixed();
    // Size and path hashes follow from what is compared here. The folder hashes are left out on
    // purpose: a row trimmed in place may keep extra ones and must still equal a freshly built
    // row.
    return mine.definitionKey == theirs.definitionKey && mine.locations == theirs.locations && mine.id == theirs.id &&
           mine.standardizedPaths == theirs.standardizedPaths;
}

// Skips the standardizing step, so the path given must match the location; the id and hashes are
// derived from it unchecked.
CacheItem CacheItem::found(std::optional<std::string> definitionKey, CacheLocation location,
                           std::string standardizedPath, std::string appName, SafetyInfo safetyInfo) {
    std::vector<std::string> standardizedPaths;
    standardizedPaths.reserve(1);
    standardizedPaths.push_back(std::move(standardizedPath));
    return restoring(std::move(definitionKey), oneLocation(std::move(location)), std::move(standardizedPaths),
                     std::move(appName), std::move(safetyInfo), ReinstallSafetyStatus::notApplicable,
                     GitWorktreeStatus::unknown);
}

// Starts from the private empty row and gives it a block at the end. The numbers of paths and
// locations aren't compared here, which is why both trimming methods check them before using one
// index for both.
CacheItem CacheItem::restoring(std::optional<std::string> definitionKey, std::vector<CacheLocation> locations,
                               std::vector<std::string> standardizedPaths, std::string appName, SafetyInfo safetyInfo,
                               ReinstallSafetyStatus reinstallSafety, GitWorktreeStatus gitStatus) {
    CacheItem item;
    item.appName = std::move(appName);
    item.isSelected = false;
    item.safetyInfo = std::move(safetyInfo);
    item.reinstallSafety = reinstallSafety;
    item.gitStatus = gitStatus;
    item.fixed_ = makeFixed(std::move(definitionKey), std::move(locations), std::move(standardizedPaths));
    return item;
}

std::vector<std::filesystem::path> CacheItem::paths() const {
    std::vector<std::filesystem::path> result;
    result.reserve(locations().size());
    for (const auto& location : locations()) result.push_back(location.path);
    return result;
}

// Needs at least one location. The reference points into the shared block, so it lasts only while
// some row still holds that block.
const PathText& CacheItem::path() const {
    return locations().front().path;
}

const std::string& CacheItem::bundleID() const {
    return locations().front().folderName;
}

Date CacheItem::lastModified() const {
    // Starting from the earliest value lets any real date win and is itself the answer for an
    // empty list.
    Date newest = distantPast();
    for (const auto& location : locations()) newest = std::max(newest, location.lastModified);
    return newest;
}

std::string CacheItem::formattedSize() const {
    return formatBytes(sizeBytes());
}

void CacheItem::keepOnlyLocationsAt(const std::vector<std::size_t>& positions) {
    const auto& keys = standardizedPaths();
    // A path-only row takes its id from its first location, and unequal counts can't be indexed
    // together. Both cases go through `withLocations`, which derives the paths, and for a
    // path-only row the id, anew.
    if (!definitionKey() || keys.size() != locations().size()) {
        std::vector<CacheLocation> kept;
        for (const auto at : positions) kept.push_back(locations()[at]);
        *this = withLocations(std::move(kept));
        return;
    }
    // Copies rather than moves, since other rows may still read the old block.
    std::vector<CacheLocation> kept;
    std::vector<std::string> keptKeys;
    kept.reserve(positions.size());
    keptKeys.reserve(positions.size());
    for (const auto at : positions) {
        kept.push_back(locations()[at]);
        keptKeys.push_back(keys[at]);
    }
    // The new block gets its own size and folder hashes, so nothing of the dropped locations
    // remains. Other rows keep the old block unchanged.
    fixed_ = makeFixed(definitionKey(), std::move(kept), std::move(keptKeys));
}

// Edits the shared block itself, so `mirror` sees the change at once. The id needs no update
// because it comes from the key, which is why a row without a key is refused.
bool CacheItem::keepOnlyLocationsInPlace(const std::vector<std::size_t>& positions, const CacheItem* mirror) {
    if (!fixed_ || !definitionKey()) return false;
    // One holder means this row alone; two are accepted only when the second is `mirror`. With
    // three, some other row would change unasked. The count is exact only while no other thread
    // copies or drops such a row.
    const auto holders = fixed_.use_count();
    if (holders != 1 && !(holders == 2 && mirror && mirror->fixed_ == fixed_)) return false;
    // Made as a mutable object (makeFixed) and reachable from no other row.
    auto& fixed = const_cast<Fixed&>(*fixed_);
    if (fixed.standardizedPaths.size() != fixed.locations.size() || fixed.pathHashes.size() != fixed.locations.size())
        return false;
    // Closes the gaps from front to back. Positions 0, 2, 3 leave slot 0 alone, move 2 to 1 and 3
    // to 2, and end with `write` at 3. Ascending positions without repeats keep `write` from
    // passing `at`, so no slot is overwritten before it is read.
    std::size_t write = 0;
    for (const auto at : positions) {
        // Skips an entry already in place, as moving a string onto itself may lose its text.
        if (at != write) {
            fixed.locations[write] = std::move(fixed.locations[at]);
            fixed.standardizedPaths[write] = std::move(fixed.standardizedPaths[at]);
            fixed.pathHashes[write] = fixed.pathHashes[at];
        }
        ++write;
    }
    // Cuts the moved-from and dropped entries off the tail, by the same length in all three lists
    // so they stay parallel.
    fixed.locations.resize(write);
    fixed.standardizedPaths.resize(write);
    fixed.pathHashes.resize(write);
    // Reset first, because the old total still includes the dropped locations: sizes 5, 7, 9
    // trimmed to positions 0 and 2 give 14.
    fixed.sizeBytes = 0;
    for (const auto& location : fixed.locations) fixed.sizeBytes = ByteCount::sum(fixed.sizeBytes, location.sizeBytes);
    return true;
}

// Goes through the public constructors, so standardized paths are worked out again rather than
// carried over. Without a key, `locations` must not be empty, because its first entry is read.
CacheItem CacheItem::withLocations(std::vector<CacheLocation> locations) const {
    if (const auto& key = definitionKey())
        return CacheItem(*key, std::move(locations), appName, isSelected, safetyInfo, reinstallSafety, gitStatus);
    return CacheItem(std::nullopt, std::move(locations.front()), appName, isSelected, safetyInfo, reinstallSafety,
                     gitStatus);
}

}  // namespace vantorel

// Mixes in the same four fields that equality compares; a field added to one belongs in the other.
std::size_t std::hash<vantorel::CacheLocation>::operator()(const vantorel::CacheLocation& location) const noexcept {
    std::size_t seed = std::hash<std::string>{}(location.path.native());
    vantorel::hashCombine(seed, std::hash<int64_t>{}(location.sizeBytes));
    vantorel::hashCombine(seed, std::hash<int64_t>{}(location.lastModified.time_since_epoch().count()));
    vantorel::hashCombine(seed, std::hash<std::string>{}(location.folderName));
    return seed;
}

// The changeable fields take part, so a row used as a key in an unordered container must not be
// changed there, not even its selection. The definition key isn't mixed in by itself, which can
// cost a collision but never makes equal rows hash differently.
std::size_t std::hash<vantorel::CacheItem>::operator()(const vantorel::CacheItem& item) const noexcept {
    std::size_t seed = std::hash<std::string>{}(item.id());
    vantorel::hashCombine(seed, std::hash<std::string>{}(item.appName));
    vantorel::hashCombine(seed, item.isSelected);
    vantorel::hashCombine(seed, std::hash<vantorel::SafetyInfo>{}(item.safetyInfo));
    vantorel::hashCombine(seed, static_cast<std::size_t>(item.reinstallSafety));
    vantorel::hashCombine(seed, static_cast<std::size_t>(item.gitStatus));
    // Reads every location and path, so the cost grows with the number of folders in the row.
    for (const auto& location : item.locations())
        vantorel::hashCombine(seed, std::hash<vantorel::CacheLocation>{}(location));
    for (const auto& path : item.standardizedPaths()) vantorel::hashCombine(seed, std::hash<std::string>{}(path));
    return seed;
}
