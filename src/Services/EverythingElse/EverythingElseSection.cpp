/*
 * Turns a breakdown of sizes into the items a group shows, and folds the small ones into a single
 * roll-up. The general road is items followed by rollingUpTinyRows, which works on copies of the
 * rows. rolledUpFolderItems reaches the same rows straight from the breakdown by searching its
 * sorted folders, and returns nullopt when its conditions do not hold, so that the caller takes
 * the general road. The two must stay in step: a change to the folding rule in one needs the same
 * change in the other.
 */
#include "Services/EverythingElse/EverythingElseSection.h"

#include <algorithm>

#include "Utilities/ByteCount.h"

namespace vantorel {

// The three forms without a path carry only the group's raw value, so they stay unique as long as
// a group has at most one item of each form.
std::string EverythingElseItem::id() const {
    const auto raw = std::string(EverythingElseGroups::rawValue(group));
    return std::visit(
        [&](const auto& payload) -> std::string {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, Folder>)
                return payload.folder.path;
            else if constexpr (std::is_same_v<T, Smaller>)
                return "smaller." + raw;
            else if constexpr (std::is_same_v<T, Locked>)
                return "locked." + raw;
            else
                return "system." + raw;
        },
        kind);
}

namespace EverythingElseSection {

namespace {

using Item = EverythingElseItem;

Item systemItem(EverythingElseGroup group, int64_t bytes) {
    return {group, Item::System{}, bytes};
}

}  // namespace

// For the trash, an absent figure means locked, while zero means empty. A folder group that is
// locked but still has some bytes counts as partly read and shows its items instead of the
// placeholder.
bool showsLocked(EverythingElseGroup group, const EverythingElseBreakdown& breakdown) {
    switch (group) {
    case EverythingElseGroup::trash:
        return !breakdown.trashBytes;
    case EverythingElseGroup::macOS:
    case EverythingElseGroup::systemData:
        return false;
    default: {
        const auto* entry = breakdown[group];
        return entry && entry->isLocked && entry->bytes == 0;
    }
    }
}

std::vector<Item> items(EverythingElseGroup group, const EverythingElseBreakdown& breakdown) {
    switch (group) {
    case EverythingElseGroup::trash:
        // This return also guards the lines below, which dereference trashBytes and may do so only
        // once it is known to be present.
        if (showsLocked(group, breakdown)) return {{group, Item::Locked{}, 0}};
        if (*breakdown.trashBytes <= 0) return {};
        return {systemItem(group, *breakdown.trashBytes)};
    case EverythingElseGroup::macOS:
        if (!breakdown.macOSBytes || *breakdown.macOSBytes <= 0) return {};
        return {systemItem(group, *breakdown.macOSBytes)};
    case EverythingElseGroup::systemData: {
        const auto bytes = breakdown.systemDataBytes();
        if (bytes <= 0) return {};
        return {systemItem(group, bytes)};
    }
    default:
        break;
    }
    const auto* entry = breakdown[group];
    if (!entry) return {};
    if (showsLocked(group, breakdown)) return {{group, Item::Locked{}, 0}};
    std::vector<Item> result;
    result.reserve(entry->folders.size() + 1);
    for (const auto& folder : entry->folders) result.push_back({group, Item::Folder{folder}, folder.bytes});
    // Either figure is enough, so smaller folders that add up to zero bytes still get an item
    // here.
    if (entry->smallerFolderCount > 0 || entry->smallerBytes > 0)
        result.push_back({group, Item::Smaller{entry->smallerFolderCount, entry->smallerFolders}, entry->smallerBytes});
    return result;
}

// With a threshold of 10, folders of 50 and 8 bytes and a roll-up of 3 folders holding 20 become
// the folder of 50 and a roll-up of 4 folders holding 28. A folder of exactly 10 would stay. Fewer
// than two items come back untouched, and items that are neither folders nor roll-ups are kept
// whatever their size.
std::vector<Item> rollingUpTinyRows(const std::vector<Item>& items, EverythingElseGroup group, double threshold) {
    if (items.size() < 2) return items;
    auto sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Item& a, const Item& b) { return a.bytes > b.bytes; });
    std::vector<Item> kept;
    int count = 0;
    int64_t bytes = 0;
    std::vector<EverythingElseFolder> folders;
    for (size_t index = 0; index < sorted.size(); ++index) {
        auto& item = sorted[index];
        // Index 0 is spared so that the largest item stays visible. If the existing roll-up is the
        // largest, it takes that place and no folder is spared.
        if (const auto* folder = std::get_if<Item::Folder>(&item.kind);
            folder && index > 0 && threshold > static_cast<double>(item.bytes)) {
            ++count;
            bytes = ByteCount::sum(bytes, item.bytes);
            folders.push_back(folder->folder);
        } else if (const auto* smaller = std::get_if<Item::Smaller>(&item.kind)) {
            count += smaller->count;
            bytes = ByteCount::sum(bytes, item.bytes);
            folders.insert(folders.end(), smaller->biggest.begin(), smaller->biggest.end());
        } else {
            kept.push_back(std::move(item));
        }
    }
    // When nothing folded holds any bytes no roll-up is added, so folded folders of zero bytes
    // disappear from the rows.
    if (bytes > 0) {
        EverythingElseFolder::sortLargestFirst(folders);
        if (folders.size() > 8) folders.resize(8);
        kept.push_back({group, Item::Smaller{count, std::move(folders)}, bytes});
    }
    return kept;
}

std::optional<std::vector<Item>> rolledUpFolderItems(EverythingElseGroup group,
                                                     const EverythingElseBreakdown& breakdown, double share,
                                                     double area) {
    const auto* entry = breakdown[group];
    if (!entry || (entry->isLocked && entry->bytes == 0)) return std::nullopt;
    const auto& folders = entry->folders;
    const auto larger = [](const EverythingElseFolder& a, const EverythingElseFolder& b) { return a.bytes > b.bytes; };
    // Both partition_point searches below need folders sorted largest first. With that order, a
    // positive last folder proves that all of them hold bytes.
    if (folders.empty() || folders.back().bytes <= 0 || !std::is_sorted(folders.begin(), folders.end(), larger))
        return std::nullopt;
    const bool hasSmaller = entry->smallerBytes > 0;
    const size_t count = folders.size();
    // A single item is never folded by rollingUpTinyRows, so it is left to the general road.
    if (count + (hasSmaller ? 1 : 0) < 2) return std::nullopt;

    // The threshold as the general road computes it, summed in row order.
    double total = 0;
    for (const auto& folder : folders) total += static_cast<double>(folder.bytes);
    if (hasSmaller) total += static_cast<double>(entry->smallerBytes);
    // A total of 1000 with a share of 2 and an area of 100 gives a threshold of 20 bytes.
    const double threshold = total > 0 ? total * share / area : 0;

    // Sorted largest first, the roll-up stands after the folders at least
    // as large; the folder first in that order stays whatever its size.
    const size_t smallerAt = hasSmaller ? size_t(std::partition_point(folders.begin(), folders.end(),
                                                                      [&](const EverythingElseFolder& folder) {
                                                                          return folder.bytes >= entry->smallerBytes;
                                                                      }) -
                                                 folders.begin())
                                        : count;
    size_t kept = size_t(std::partition_point(folders.begin(), folders.end(),
                                              [&](const EverythingElseFolder& folder) {
                                                  return !(threshold > static_cast<double>(folder.bytes));
                                              }) -
                         folders.begin());
    // Folders of 5 and 3 under a threshold of 10 keep the 5, unless a roll-up of 90 stands before
    // them: then smallerAt is 0, kept stays 0 and both are folded.
    if (kept == 0 && smallerAt > 0) kept = 1;

    std::vector<Item> rows;
    rows.reserve(kept + 1);
    for (size_t index = 0; index < kept; ++index)
        rows.push_back({group, Item::Folder{folders[index]}, folders[index].bytes});

    int folded = int(count - kept);
    int64_t bytes = 0;
    for (size_t index = kept; index < count; ++index) {
        if (hasSmaller && index == smallerAt) bytes = ByteCount::sum(bytes, entry->smallerBytes);
        bytes = ByteCount::sum(bytes, folders[index].bytes);
    }
    // Together with the test in the loop this adds the existing roll-up exactly once: in the loop
    // when its place falls among the folded folders, here when it falls among the kept ones or
    // after the last.
    if (hasSmaller && (smallerAt < kept || smallerAt >= count)) bytes = ByteCount::sum(bytes, entry->smallerBytes);
    if (hasSmaller) folded += entry->smallerFolderCount;
    if (bytes <= 0) return rows;

    // Only the first eight folded folders can be among the roll-up's eight
    // biggest: each later one is no larger and comes after them.
    constexpr size_t biggestKept = 8;
    std::vector<EverythingElseFolder> biggest;
    bool placedSmaller = !hasSmaller;
    for (size_t index = kept; index < std::min(count, kept + biggestKept); ++index) {
        // The roll-up's folders go in where the roll-up itself would stand, so the sort below
        // receives them in the same relative order as in rollingUpTinyRows.
        if (!placedSmaller && index >= smallerAt) {
            biggest.insert(biggest.end(), entry->smallerFolders.begin(), entry->smallerFolders.end());
            placedSmaller = true;
        }
        biggest.push_back(folders[index]);
    }
    if (!placedSmaller) biggest.insert(biggest.end(), entry->smallerFolders.begin(), entry->smallerFolders.end());
    EverythingElseFolder::sortLargestFirst(biggest);
    if (biggest.size() > biggestKept) biggest.resize(biggestKept);
    rows.push_back({group, Item::Smaller{folded, std::move(biggest)}, bytes});
    return rows;
}

}  // namespace EverythingElseSection

}  // namespace vantorel
