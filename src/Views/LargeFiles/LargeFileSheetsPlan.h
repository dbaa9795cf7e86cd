#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Models/LargeFile.h"
#include "Models/LargeFileDuplicates.h"
#include "Services/Store/KestroStore.h"
#include "Views/PageHeaders/ScanStatus.h"

// The rules of the Large Files screen's second set of views as plain
// functions: the delete-extra-copies sheet with its chosen keepers, the
// capsule over the last recorded scan while the first scan is pending, and
// the two keep-only-in-iCloud sheets. The sheet models only hand these on.
namespace vantorel::LargeFiles {

// ---- Delete extra copies ----
// Set id → id of the copy that stays.
using KeeperMap = std::map<std::string, std::string>;

// Every set's suggestion: what confirming without a tap hands back.
KeeperMap suggestedKeepers(const DuplicateCleanupRequest& request);
// The map's entry, else the set's suggestion.
std::string keeperID(const DuplicateCopySet& set, const KeeperMap& keepers);
// A tap on a copy: it becomes its set's keeper. False when nothing changed
// (the keeper tapped again, or no copy of that set).
bool chooseKeeper(KeeperMap& keepers, const DuplicateCopySet& set, const std::string& copyID);
// Every copy but one per set; it does not depend on the choice.
int extraCopyCount(const DuplicateCleanupRequest& request);
// The copies that would go, set after set, in copy order.
std::vector<LargeFile> extraCopies(const DuplicateCleanupRequest& request, const KeeperMap& keepers);

// What the footer and the iCloud note are made of. A sheet of many sets
// keeps them up to date tap by tap instead of summing every set again.
struct ExtraCopyTotals {
    int count = 0;
    int syncing = 0;
    int64_t bytes = 0;
    bool operator==(const ExtraCopyTotals&) const = default;
};
ExtraCopyTotals extraCopyTotals(const DuplicateCleanupRequest& request, const KeeperMap& keepers);
// A tap that made `chosen` its set's keeper in place of `former`: the former
// keeper now goes, the chosen copy stays. Either may be null (a suggestion
// that names no copy of the set).
void moveKeeper(ExtraCopyTotals& totals, const LargeFile* former, const LargeFile* chosen);
std::optional<std::string> extraCopiesICloudWarning(const ExtraCopyTotals& totals);
std::string extraCopiesFooterLine(int sets, int64_t bytes);
std::string extraCopySetTitle(const DuplicateCopySet& set);
std::string extraCopySetEachSize(const DuplicateCopySet& set);
// The row is read as its folder, its cloud, and whether it stays.
std::string extraCopyAccessibilityLabel(const LargeFile& copy);
std::string extraCopyAccessibilityValue(bool isKeeper);

// ---- Last-scan capsule ----
inline constexpr std::array<int, 8> lastScanSkeletonWidths{190, 150, 220, 170, 200, 140, 180, 160};

std::string lastScanCapsuleTitle(const PageHeaders::ScanWaitStatus& status);
// The clock instead of a spinner: nothing is on its way.
bool lastScanCapsuleShowsClock(const PageHeaders::ScanWaitStatus& status);
std::string lastScanCapsuleSubtitle(const KestroStore::LargeFilesLastScan& lastScan, Date now);
// One width per skeleton row, at most eight.
std::vector<int> lastScanSkeletonRows(int64_t fileCount);

struct LastScanChip {
    std::string title;
    std::string symbol;
    int64_t count = 0;
    bool isSelected = false;
    bool operator==(const LastScanChip&) const = default;
};
std::vector<LastScanChip> lastScanChips(const KestroStore::LargeFilesLastScan& lastScan);

// ---- Keep only in iCloud ----
struct RemoveDownloadCard {
    std::string id;
    std::string name;
    std::string location;
    std::optional<std::string> size;
    std::optional<std::string> detail;
    bool showsCloud = false;
    bool operator==(const RemoveDownloadCard&) const = default;
};

// Largest first; equal sizes keep the request's order.
std::vector<LargeFile> removeDownloadOrder(std::vector<LargeFile> files);
std::string removeDownloadConfirmTitle(int count);
std::string removeDownloadConfirmExplanation(int count);
std::string removeDownloadSizeLine(int64_t bytes);
// What the selection held besides the files that can go.
std::optional<std::string> removeDownloadLeftOutNote(int localOnly, int notReady);
std::vector<RemoveDownloadCard> removeDownloadConfirmCards(const RemoveDownloadRequest& request);

std::string removeDownloadResultTitle(int removed);
std::string removeDownloadResultExplanation(int removed, int64_t bytesFreed);
std::optional<std::string> removeDownloadStillSelectedNote(int stillSelected);
// "iCloud Drive/…" inside the home's iCloud Drive, else the folder with
// the home shown as "~".
std::string removeDownloadLocation(const std::filesystem::path& file, const std::filesystem::path& home);
// A reason arrives as its key and is looked up only when shown.
std::string removeDownloadSkipReason(const std::string& reasonKey);
std::vector<RemoveDownloadCard> removeDownloadRemovedCards(const ICloudDownloadReport& report,
                                                           const std::filesystem::path& home);
std::vector<RemoveDownloadCard> removeDownloadSkippedCards(const ICloudDownloadReport& report,
                                                           const std::filesystem::path& home);

}  // namespace vantorel::LargeFiles
