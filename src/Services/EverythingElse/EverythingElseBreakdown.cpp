/*
 * Splits the space outside the overview's own items into groups without counting a byte twice, and
 * leaves the rest as System Data. The constructor does the work in two passes: first paths claim
 * their bytes in a fixed order against one shared set of claims, then the group totals are fitted
 * into the space available. The accessors read the stored results, and System Data is computed
 * from them on request. Order matters throughout, since an earlier claim or group takes its bytes
 * before a later one.
 */
#include "Services/EverythingElse/EverythingElseBreakdown.h"

#include <algorithm>
#include <cctype>

#include "Services/EverythingElse/EverythingElseRootPlan.h"
#include "Utilities/ByteCount.h"
#include "Utilities/ThreadScratch.h"

namespace vantorel {

// The comparison is strict, so neighbours of equal size count as sorted and do not trigger a sort.
void EverythingElseFolder::sortLargestFirst(std::vector<EverythingElseFolder>& folders) {
    // Claimed largest first, folders mostly arrive in order already.
    const auto larger = [](const EverythingElseFolder& a, const EverythingElseFolder& b) { return a.bytes > b.bytes; };
    if (std::is_sorted(folders.begin(), folders.end(), larger)) return;
    std::stable_sort(folders.begin(), folders.end(), larger);
}

std::string EverythingElseFolder::name() const {
    const std::filesystem::path location(path);
    if (EverythingElseRootPlan::isMediaLibraryExtension(location.extension().string())) return location.stem().string();
    return location.filename().string();
}

std::string EverythingElseFolder::displayName() const {
    auto shown = name();
    const auto dot = shown.find('.');
    // The prefix must be exactly ten capitals or digits with text after the dot.
    // "AB12CD34EF.com.example.app" shows as "com.example.app", while "com.example.app" has its
    // first dot at index 3 and stays whole, as does a name without a dot.
    if (dot != 10 || dot + 1 >= shown.size()) return shown;
    for (size_t i = 0; i < dot; ++i) {
        const char c = shown[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return shown;
    }
    return shown.substr(dot + 1);
}

// Only the total is cut. The folders and smallerBytes keep their figures, so in a capped group
// they can add up to more than bytes. A negative limit counts as zero.
EverythingElseGroupBreakdown EverythingElseGroupBreakdown::capped(int64_t limit) const {
    auto copy = *this;
    copy.bytes = std::min(bytes, std::max<int64_t>(limit, 0));
    return copy;
}

EverythingElseBreakdown::EverythingElseBreakdown(const EverythingElseMeasurement& measurement,
                                                 const std::vector<OverviewSizedItem>& claimedFirst,
                                                 int64_t everythingElseBytes, std::optional<int64_t> trash,
                                                 bool includesRecordedFigures, int64_t floorBytes,
                                                 const Excludes& excludes) {
    ThreadScratch<ClaimedPaths> claims;
    // An upper bound on the claims to come: one for each overview item, one for each measured
    // folder and one more for each root itself.
    size_t offered = claimedFirst.size();
    for (const auto& measured : measurement.measuredRoots) offered += measured.folders.size() + 1;
    claims->reserve(offered);
    // These claims go in before any root's, and their grants are ignored: they only take the
    // overview's bytes out of what the folders below can still receive.
    claims->claimEach(
        claimedFirst.size(), [&](size_t index) -> const OverviewSizedItem& { return claimedFirst[index]; },
        [](size_t, int64_t) {});

    constexpr size_t smallerFoldersKept = 8;
    // The claims carry over from group to group, so where roots of two groups overlap, the shared
    // bytes stay with the group handled first.
    for (const auto group : EverythingElseGroups::measured()) {
        EverythingElseGroupBreakdown entry;
        entry.group = group;
        size_t measuredFolders = 0;
        for (const auto& measured : measurement.measuredRoots)
            if (measured.root.group == group) measuredFolders += measured.folders.size() + 1;
        entry.folders.reserve(measuredFolders);
        // Below the floor only the largest few are kept, largest first and
        // equal sizes in the order placed, so the rest are never copied.
        const auto place = [&](const std::string& path, int64_t bytes, int64_t measuredBytes) {
            entry.bytes = ByteCount::sum(entry.bytes, bytes);
            if (bytes >= floorBytes) {
                entry.folders.push_back({path, bytes, measuredBytes, group});
                return;
            }
            ++entry.smallerFolderCount;
            entry.smallerBytes = ByteCount::sum(entry.smallerBytes, bytes);
            auto& kept = entry.smallerFolders;
            // With eight kept, a newcomer must be larger than the last one to get in; on a tie the
            // earlier folder stays. Its bytes and count were already added above either way.
            if (kept.size() == smallerFoldersKept && kept.back().bytes >= bytes) return;
            const auto after = std::find_if(kept.begin(), kept.end(),
                                            [&](const EverythingElseFolder& folder) { return folder.bytes < bytes; });
            kept.insert(after, {path, bytes, measuredBytes, group});
            if (kept.size() > smallerFoldersKept) kept.pop_back();
        };
        for (const auto& measured : measurement.measuredRoots) {
            if (measured.root.group != group) continue;
            // A skipped root makes no claim, so its folders and loose files add nothing here and
            // end up in System Data unless another root covers them.
            if (excludes && excludes(measured.root.path())) continue;
            // Largest first, equal sizes in the order measured: the items
            // lie in one array, so their addresses give that order.
            std::vector<const OverviewSizedItem*> items;
            items.reserve(measured.folders.size());
            // An excluded folder's bytes leave the root's total with it.
            int64_t total = measured.looseFileBytes;
            for (const auto& item : measured.folders) {
                if (excludes && excludes(item.path)) continue;
                items.push_back(&item);
                total = ByteCount::sum(total, item.bytes);
            }
            std::sort(items.begin(), items.end(), [](const OverviewSizedItem* a, const OverviewSizedItem* b) {
                return a->bytes != b->bytes ? a->bytes > b->bytes : a < b;
            });
            // A claim grants the item its bytes less what was claimed beneath
            // it, nothing when it is covered: exactly the folder's net share.
            claims->claimEach(
                items.size(), [&](size_t index) -> const OverviewSizedItem& { return *items[index]; },
                [&](size_t index, int64_t net) {
                    // A folder with no net share is not placed at all, so it does not raise the
                    // count of smaller folders either.
                    if (net >= 1) place(items[index]->path, net, items[index]->bytes);
                });
            // The root claims after its folders; claimed first, it would cover them and leave them
            // nothing. With 30 loose bytes and folders of 50 and 20, the total is 100, the folders
            // take 70 and the root is placed with 30.
            if (measured.root.kind == EverythingElseMeasureRoot::Kind::whole) {
                const auto path = measured.root.path();
                const int64_t granted = claims->claim(OverviewSizedItem(path, total));
                if (granted >= 1) place(path, granted, total);
            } else if (measured.looseFileBytes >= 1) {
                // The whole total is claimed, not just the loose bytes, because the folders'
                // claims are taken off again: 5 loose bytes beside a folder of 40 claim 45 and get
                // 5. They join the group's smaller bytes without counting as a folder.
                const int64_t granted = claims->claim(OverviewSizedItem(measured.root.path(), total));
                entry.bytes = ByteCount::sum(entry.bytes, granted);
                entry.smallerBytes = ByteCount::sum(entry.smallerBytes, granted);
            }
        }
        // Folders were placed root by root, and a whole root follows its own folders, so the
        // joined list may be out of order.
        EverythingElseFolder::sortLargestFirst(entry.folders);
        entry.isLocked = measurement.isLocked(group);
        entry.isFinished = measurement.hasFinished(group);
        groups.emplace(group, std::move(entry));
    }

    // Each group takes its share in turn, and later ones bear any shortage. With 100 bytes
    // available and groups of 60, 50 and 10, they end at 60, 40 and 0, and the result is marked
    // approximate.
    int64_t remaining = std::max<int64_t>(everythingElseBytes, 0);
    bool approximate = false;
    for (const auto group : EverythingElseGroups::measured()) {
        auto& entry = groups[group];
        if (remaining < entry.bytes) {
            entry = entry.capped(remaining);
            approximate = true;
        }
        remaining -= entry.bytes;
    }
    if (measurement.macOSBytes) {
        const int64_t value = *measurement.macOSBytes;
        macOSBytes = std::min(remaining, std::max<int64_t>(value, 0));
        if (remaining < value) approximate = true;
        remaining -= *macOSBytes;
    }
    // The Trash comes last and gets at most what the groups and macOS left: with 10 remaining, a
    // Trash of 25 is stored as 10 and marks the result approximate.
    if (trash) {
        trashBytes = std::min(remaining, std::max<int64_t>(*trash, 0));
        if (remaining < *trash) approximate = true;
    }
    this->everythingElseBytes = std::max<int64_t>(everythingElseBytes, 0);
    isComplete = measurement.isComplete;
    completedAt = measurement.completedAt;
    isApproximate = approximate || includesRecordedFigures;
}

// Unlike the map's own operator, a lookup here adds no entry; a group without one gives null.
const EverythingElseGroupBreakdown* EverythingElseBreakdown::operator[](EverythingElseGroup group) const {
    const auto found = groups.find(group);
    return found == groups.end() ? nullptr : &found->second;
}

int64_t EverythingElseBreakdown::measuredBytes() const {
    int64_t total = 0;
    for (const auto& [group, entry] : groups) total = ByteCount::sum(total, entry.bytes);
    return total;
}

// The constructor's capping keeps this difference from going negative; the clamp matters for a
// breakdown whose public fields were filled in directly. With 100 bytes in all, 70 measured, 20
// for macOS and 5 in the Trash, 5 remain.
int64_t EverythingElseBreakdown::systemDataBytes() const {
    return std::max<int64_t>(everythingElseBytes - measuredBytes() - macOSBytes.value_or(0) - trashBytes.value_or(0),
                             0);
}

int64_t EverythingElseBreakdown::bytes(EverythingElseGroup group) const {
    switch (group) {
    case EverythingElseGroup::trash:
        return trashBytes.value_or(0);
    case EverythingElseGroup::macOS:
        return macOSBytes.value_or(0);
    case EverythingElseGroup::systemData:
        return systemDataBytes();
    default: {
        const auto* entry = (*this)[group];
        return entry ? entry->bytes : 0;
    }
    }
}

// Sums through the group overload, so the Trash, macOS and System Data count with their own
// figures when the bucket contains them.
int64_t EverythingElseBreakdown::bytes(EverythingElseBucket bucket) const {
    int64_t total = 0;
    for (const auto group : EverythingElseGroups::groups(bucket)) total = ByteCount::sum(total, bytes(group));
    return total;
}

}  // namespace vantorel
