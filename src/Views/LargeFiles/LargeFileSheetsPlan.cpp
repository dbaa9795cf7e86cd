/*
 * Holds the choices and texts behind the large-file sheets and the last-scan capsule, as free
 * functions that work on what the caller passes in. For duplicate cleanup, a keeper map starts
 * from the suggestions and chooseKeeper edits it; the totals are counted once over the whole
 * request and then adjusted by moveKeeper for each new choice. For iCloud downloads, the request
 * gives the confirmation cards and the report gives the result cards, all of one card type.
 */
#include "LargeFileSheetsPlan.h"

#include <algorithm>

#include "Models/ScanQueue.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::LargeFiles {

// ---- Delete extra copies ------------------------------------------------------------

KeeperMap suggestedKeepers(const DuplicateCleanupRequest& request) {
    KeeperMap keepers;
    for (const auto& set : request.sets) keepers[set.id] = set.suggestedKeeperID;
    return keepers;
}

// A set without an entry falls back to its suggestion, so an empty or partial map is valid input.
std::string keeperID(const DuplicateCopySet& set, const KeeperMap& keepers) {
    const auto it = keepers.find(set.id);
    return it == keepers.end() ? set.suggestedKeeperID : it->second;
}

// True only when the keeper really changed: an ID outside the set and the present keeper are both
// refused. With copies a and b, a suggested and an empty map, choosing a returns false and stores
// nothing, while choosing b stores b. The entry is overwritten, so a caller that needs the former
// keeper for moveKeeper must look it up first.
bool chooseKeeper(KeeperMap& keepers, const DuplicateCopySet& set, const std::string& copyID) {
    if (std::ranges::find(set.copies, copyID, &LargeFile::id) == set.copies.end()) return false;
    if (keeperID(set, keepers) == copyID) return false;
    keepers[set.id] = copyID;
    return true;
}

int extraCopyCount(const DuplicateCleanupRequest& request) {
    int count = 0;
    // One copy of each set stays, whichever it is, so no keeper map is needed. The floor of 0
    // stops an empty set from taking one off the others: sets of 3, 1 and 0 copies give 2 + 0 + 0
    // = 2.
    for (const auto& set : request.sets) count += std::max(0, static_cast<int>(set.copies.size()) - 1);
    return count;
}

// Lists whole files, set by set in the request's order, with the copies of a set in their own
// order.
std::vector<LargeFile> extraCopies(const DuplicateCleanupRequest& request, const KeeperMap& keepers) {
    std::vector<LargeFile> extras;
    for (const auto& set : request.sets) {
        const auto keeper = keeperID(set, keepers);
        for (const auto& copy : set.copies)
            if (copy.id != keeper) extras.push_back(copy);
    }
    return extras;
}

namespace {

// `sign` 1 counts a copy among those that go, -1 takes it out again.
void extraCopyTotalsCount(ExtraCopyTotals& totals, const LargeFile& copy, int sign) {
    // The three totals move together, so counting a copy with 1 and later with -1 leaves them as
    // they were.
    totals.count += sign;
    totals.syncing += copy.syncsWithICloud ? sign : 0;
    totals.bytes += sign * copy.sizeBytes;
}

}  // namespace

// Picks the same copies as extraCopies, but adds them up without copying a file.
ExtraCopyTotals extraCopyTotals(const DuplicateCleanupRequest& request, const KeeperMap& keepers) {
    ExtraCopyTotals totals;
    for (const auto& set : request.sets) {
        const auto keeper = keeperID(set, keepers);
        for (const auto& copy : set.copies)
            if (copy.id != keeper) extraCopyTotalsCount(totals, copy, 1);
    }
    return totals;
}

// Spares a recount of the request after a choice: the former keeper joins the copies that go, and
// the chosen one leaves them. With 5 MB kept and 3 MB going, the totals are 1 copy and 3 MB;
// swapping the two goes through 2 copies and 8 MB to 1 copy and 5 MB. A null pointer skips its
// half. Apply it once per change, since it adjusts the totals it is given.
void moveKeeper(ExtraCopyTotals& totals, const LargeFile* former, const LargeFile* chosen) {
    if (former) extraCopyTotalsCount(totals, *former, 1);
    if (chosen) extraCopyTotalsCount(totals, *chosen, -1);
}

std::optional<std::string> extraCopiesICloudWarning(const ExtraCopyTotals& totals) {
    return LargeFile::iCloudDeletionWarning(totals.syncing, totals.count);
}

std::string extraCopiesFooterLine(int sets, int64_t bytes) {
    return formatLocalized("Keeping %lld, moving %@ to Trash", {static_cast<long long>(sets), formatBytes(bytes)});
}

std::string extraCopySetTitle(const DuplicateCopySet& set) {
    return set.copies.empty() ? localized("Duplicate set") : set.copies.front().displayName();
}

std::string extraCopySetEachSize(const DuplicateCopySet& set) {
    // The first copy speaks for the set, as the copies are duplicates; an empty set shows a size
    // of zero.
    return formatLocalized("%@ each", {formatBytes(set.copies.empty() ? 0 : set.copies.front().sizeBytes)});
}

std::string extraCopyAccessibilityLabel(const LargeFile& copy) {
    auto label = copy.path.parent_path().string();
    if (copy.syncsWithICloud) label += localized(", syncs with iCloud");
    return label;
}

std::string extraCopyAccessibilityValue(bool isKeeper) {
    return isKeeper ? localized("Keeping") : localized("Moving to Trash");
}

// ---- Last-scan capsule --------------------------------------------------------------

std::string lastScanCapsuleTitle(const PageHeaders::ScanWaitStatus& status) {
    using Kind = PageHeaders::ScanWaitStatus::Kind;
    switch (status.kind) {
    case Kind::notScanned:
        return localized("Use Scan to look again");
    case Kind::scanning:
        return localized("Looking for large files again");
    case Kind::waiting:
        // With no step ahead, or with the large-file step itself named as the one ahead, there is
        // nothing to wait behind, so the scan is shown as starting.
        if (!status.behind || *status.behind == ScanStep::largeFiles) return localized("Starting\u2026");
        return formatLocalized("Up next, after %@", {displayName(*status.behind)});
    }
    // Reached only by a value outside the cases above; it gives such a value an empty title.
    return {};
}

bool lastScanCapsuleShowsClock(const PageHeaders::ScanWaitStatus& status) {
    return status.kind == PageHeaders::ScanWaitStatus::Kind::notScanned;
}

std::string lastScanCapsuleSubtitle(const KestroStore::LargeFilesLastScan& lastScan, Date now) {
    const auto size = formatBytes(lastScan.bytes);
    const auto ago = compactAgoText(lastScan.scannedAt, now);
    // The singular text has its number written in, so it takes two arguments where the plural
    // takes three.
    if (lastScan.count == 1) return formatLocalized("Last scan: 1 file, %@, %@", {size, ago});
    return formatLocalized("Last scan: %lld files, %@, %@", {static_cast<long long>(lastScan.count), size, ago});
}

std::vector<int> lastScanSkeletonRows(int64_t fileCount) {
    // Clamped before it becomes an iterator offset: a negative count gives no rows, and a count
    // above the table's size gives the whole table, never a read past its end.
    const auto rows = std::clamp<int64_t>(fileCount, 0, static_cast<int64_t>(lastScanSkeletonWidths.size()));
    return {lastScanSkeletonWidths.begin(), lastScanSkeletonWidths.begin() + rows};
}

std::vector<LastScanChip> lastScanChips(const KestroStore::LargeFilesLastScan& lastScan) {
    // The chip for all files comes first with the scan's full count, and it alone has true in its
    // last field; the kinds follow in the scan's order.
    std::vector<LastScanChip> chips{{localized("All"), "square.grid.2x2", lastScan.count, true}};
    for (const auto& kind : lastScan.kinds)
        chips.push_back({displayName(kind.category), std::string(symbolName(kind.category)), kind.count, false});
    return chips;
}

// ---- Keep only in iCloud --------------------------------------------------------------

std::vector<LargeFile> removeDownloadOrder(std::vector<LargeFile> files) {
    // Largest first; the stable sort keeps files of equal size in the order they came. The list is
    // taken by value, so the caller's own is not reordered.
    std::ranges::stable_sort(files, [](const LargeFile& a, const LargeFile& b) { return a.sizeBytes > b.sizeBytes; });
    return files;
}

std::string removeDownloadConfirmTitle(int count) {
    if (count == 1) return localized("Keep this file only in iCloud?");
    return formatLocalized("Keep %lld files only in iCloud?", {static_cast<long long>(count)});
}

std::string removeDownloadConfirmExplanation(int count) {
    if (count == 1) return localized("It stays in its folder and downloads again when you open it.");
    return localized("They stay in their folders and download again when you open them.");
}

std::string removeDownloadSizeLine(int64_t bytes) {
    return formatLocalized("Frees %@ on this Mac", {formatBytes(bytes)});
}

// Counts of zero or less are treated as absent. Counts of 2 and 3 give the combined text with 5, 2
// and 3. Past that case exactly one count is positive, so the lines below test one at a time, and
// the last return is reached only when notReady is 2 or more.
std::optional<std::string> removeDownloadLeftOutNote(int localOnly, int notReady) {
    const auto a = static_cast<long long>(localOnly);
    const auto b = static_cast<long long>(notReady);
    if (a <= 0 && b <= 0) return std::nullopt;
    if (a >= 1 && b >= 1)
        return formatLocalized(
            "%lld other selected files stay: %lld aren't in iCloud, %lld can't be kept only there right now.",
            {a + b, a, b});
    if (a == 1) return localized("1 other selected file isn't in iCloud, so it stays.");
    if (a >= 2) return formatLocalized("%lld other selected files aren't in iCloud, so they stay.", {a});
    if (b == 1) return localized("1 other selected file can't be kept only in iCloud right now, so it stays.");
    return formatLocalized("%lld other selected files can't be kept only in iCloud right now, so they stay.", {b});
}

std::vector<RemoveDownloadCard> removeDownloadConfirmCards(const RemoveDownloadRequest& request) {
    std::vector<RemoveDownloadCard> cards;
    for (const auto& file : removeDownloadOrder(request.files))
        cards.push_back({file.id, file.displayName(), file.locationLabel, file.formattedSize(), std::nullopt, false});
    return cards;
}

std::string removeDownloadResultTitle(int removed) {
    if (removed == 0) return localized("Nothing changed");
    if (removed == 1) return localized("Kept only in iCloud");
    return formatLocalized("%lld files kept only in iCloud", {static_cast<long long>(removed)});
}

std::string removeDownloadResultExplanation(int removed, int64_t bytesFreed) {
    // Nothing was removed, so the freed bytes are left out of the text.
    if (removed == 0) return localized("These files are still on this Mac.");
    if (removed == 1) return formatLocalized("Freed %@. It's still in its folder.", {formatBytes(bytesFreed)});
    return formatLocalized("Freed %@. They're still in their folders.", {formatBytes(bytesFreed)});
}

std::optional<std::string> removeDownloadStillSelectedNote(int stillSelected) {
    if (stillSelected <= 0) return std::nullopt;
    if (stillSelected == 1) return localized("1 other file is still selected.");
    return formatLocalized("%lld other files are still selected.", {static_cast<long long>(stillSelected)});
}

std::string removeDownloadLocation(const std::filesystem::path& file, const std::filesystem::path& home) {
    // The path is standardized before its folder is taken. A folder the iCloud Drive lookup does
    // not place is shown relative to home, with home standardized too so that both paths have the
    // same form.
    const auto folder = std::filesystem::path(standardizedPath(file)).parent_path();
    if (auto cloud = LargeFile::iCloudDriveLocation(folder, home)) return *cloud;
    return abbreviatingHome(folder.string(), standardizedPath(home));
}

std::string removeDownloadSkipReason(const std::string& reasonKey) {
    return localized(reasonKey);
}

// The report has only paths, so the path serves as the card's ID and its last part as the name.
// The size shown is what was freed, and no reason is given.
std::vector<RemoveDownloadCard> removeDownloadRemovedCards(const ICloudDownloadReport& report,
                                                           const std::filesystem::path& home) {
    std::vector<RemoveDownloadCard> cards;
    for (const auto& removal : report.removed) {
        const std::filesystem::path path(removal.path);
        cards.push_back({removal.path, path.filename().string(), removeDownloadLocation(path, home),
                         formatBytes(removal.bytesFreed), std::nullopt, true});
    }
    return cards;
}

// The counterpart for files that stayed: the reason is filled in and the size left empty, as
// nothing was freed.
std::vector<RemoveDownloadCard> removeDownloadSkippedCards(const ICloudDownloadReport& report,
                                                           const std::filesystem::path& home) {
    std::vector<RemoveDownloadCard> cards;
    for (const auto& skip : report.skipped) {
        const std::filesystem::path path(skip.path);
        cards.push_back({skip.path, path.filename().string(), removeDownloadLocation(path, home), std::nullopt,
                         removeDownloadSkipReason(skip.reasonKey), false});
    }
    return cards;
}

}  // namespace vantorel::LargeFiles
