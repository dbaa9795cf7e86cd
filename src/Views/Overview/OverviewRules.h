#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTime>
#include <cstdint>
#include <optional>
#include <vector>

#include "Models/LargeFile.h"
#include "Models/OverviewBreakdown.h"
#include "Models/ScanRecord.h"
#include "Platform/Clock.h"
#include "Services/Store/OverviewBreakdownKey.h"

// The overview page's rules as plain functions of plain values: names,
// colours and symbols of the categories, the disk bar's geometry, what a
// category row says and offers, and the clean-safe confirmation's texts.
namespace vantorel::overview {

// The per-category look every row, tile and bar run of the page shares.
namespace CategoryStyle {
QString name(OverviewCategory category);
// Names of `AppColors.chart` colours.
QString color(OverviewCategory category);
QString tileColor(OverviewCategory category);
QString symbol(OverviewCategory category);
// Large files, apps and leftovers ask for a look before anything goes.
bool isReview(OverviewCategory category);
// The share of the disk, 0 to 1, as "12.5%"; a sliver reads "<0.1%".
QString shareText(double share);
}  // namespace CategoryStyle

// "12 files over 500 MB not used in 6 months".
QString largeFilesLine(int64_t count, const LargeFileFilterSnapshot& filter);

// One coloured run of a disk bar.
struct BarSegment {
    QString id;  // a category's raw value, "everythingElse" or "free"
    QString label;
    int64_t bytes = 0;
    QString color;  // an `AppColors.chart` name
    bool operator==(const BarSegment&) const = default;
};

struct BarPlacement {
    double x = 0;
    double width = 0;
    bool operator==(const BarPlacement&) const = default;
};

namespace DiskBar {
inline constexpr double gap = 2;
inline constexpr double minimumRun = 4;
// One width per value, each value taken as a drawn run.
std::vector<double> widths(const std::vector<int64_t>& values, double barWidth);
// One placement per value; runs of 0 bytes or less lie at the running
// position with no width and reserve no gap.
std::vector<BarPlacement> layout(const std::vector<int64_t>& values, double barWidth);
// The run a pointer at `x` belongs to: inside one, else the nearest (ties
// to the left one); none when nothing is drawn.
std::optional<int> segmentIndex(double x, const std::vector<BarPlacement>& placements);
// "App Caches 12.3 GB, Free 100 GB": the drawn runs only.
QString accessibilityText(const std::vector<BarSegment>& segments);
}  // namespace DiskBar

// The seven runs of the page's bars, always all of them, in this order:
// the five categories, everything else, free.
std::vector<BarSegment> barSegments(const OverviewBreakdown& breakdown);

// The storage map's bubble diameter for a segment of `bytes` beside the
// largest visible one: 109 for the largest, toward 72 for the smallest.
double bubbleDiameter(int64_t bytes, int64_t largestBytes);

// What a category row reads from the store, gathered once.
struct CategoryRowInput {
    OverviewCategory category = OverviewCategory::appCaches;
    OverviewCategoryPhase phase = OverviewCategoryPhase::notScanned;
    bool isRecorded = false;
    std::optional<ScanRecord> record;
    int64_t bytes = 0;
    double share = 0;
    Date now{};
    // Ready figures of the live results.
    std::optional<int64_t> safeBytes;
    int64_t largeFilesCount = 0;
    LargeFileFilterSnapshot largeFileFilter;
    int64_t appsCount = 0;
    int64_t appsNotOpenedIn90Days = 0;
    // The apps' own total, as the App Uninstaller counts it, and the part of
    // it on this disk before any other category claimed its share.
    int64_t appsBytes = 0;
    int64_t appsListedBytes = 0;
    int64_t leftoversCount = 0;
    bool isScanningInstalledApps = false;
    bool operator==(const CategoryRowInput&) const = default;
};

enum class RowTrailing { nothing, lock, scan, changeFilter, figure };

struct CategoryRowContent {
    QString name;
    QString symbol;
    QString tileColor;
    QString status;
    bool isShimmering = false;
    bool showsReviewBadge = false;
    RowTrailing trailing = RowTrailing::nothing;
    QString shareText;
    QString sizeText;
    bool isSizeSecondary = false;  // a recorded figure
    QString help;                  // "Scanned 5m ago"
    QString note;                  // what the figure leaves out, when it does
    bool operator==(const CategoryRowContent&) const = default;
};

CategoryRowContent categoryRow(const CategoryRowInput& input);
// What the disk's share of the installed apps (`claimedBytes`) leaves out of
// the apps' own total (`appsBytes`, the App Uninstaller's): what a category
// above them counts already (of `listedBytes`, the apps' files on this disk)
// and what lies on other drives. "44.3 MB in all; 31.7 MB of it counted in
// the rows above"; empty when it leaves out nothing.
QString appsLeftOutNote(int64_t appsBytes, int64_t listedBytes, int64_t claimedBytes);
// "Nothing safe to clean" or "1.5 MB safe to clean".
QString cacheDetail(int64_t safeBytes);

// The confirmation that precedes a safe clean from the overview.
struct ConfirmationRow {
    OverviewCategory category = OverviewCategory::appCaches;
    QString name;
    QString safeText;   // "3.4 MB"
    QString totalText;  // " of 12.3 GB"
    bool operator==(const ConfirmationRow&) const = default;
};
struct ConfirmationContent {
    QString title;
    QString explanation;
    std::vector<ConfirmationRow> rows;
    bool operator==(const ConfirmationContent&) const = default;
};
ConfirmationContent confirmation(std::optional<int64_t> appCacheSafeBytes, std::optional<int64_t> devToolSafeBytes,
                                 const OverviewBreakdown& breakdown);

// The summary card's lines: "X of Y used" and the figures beside it.
struct SummaryTexts {
    QString usedOfTotal;  // "X of Y used", or "Waiting for disk information"
    QString used;         // "X used"
    QString ofTotal;      // "of Y"
    QString free;         // "Z free"
    bool operator==(const SummaryTexts&) const = default;
};
SummaryTexts summaryTexts(const OverviewBreakdown& breakdown);

// The footnote on what lies in the Trash: only from 1 GB, only when read.
enum class TrashReading { measuring, readable, unreadable };
QString trashFootnote(int64_t trashBytes, TrashReading reading);
// The time of day in the locale's short style, never with seconds.
QString shortTimeText(QTime time, const QLocale& locale);
// "Next scheduled clean: Today at 9:00"; empty without a due date.
QString scheduleFootnote(std::optional<Date> dueDate, Date now);

}  // namespace vantorel::overview
