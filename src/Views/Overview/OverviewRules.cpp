/*
 * Holds the display rules of the overview as functions of their arguments: names and colors per
 * category, the geometry of the disk bar, the content of a category row, and the texts around
 * them. The bar goes from barSegments() through DiskBar::layout(), which uses widths(), to
 * segmentIndex() for finding the segment under a point, and these steps share one index order.
 * categoryRow() picks between live figures and those of a saved scan record, depending on the
 * phase. Nothing is kept between calls except one compiled pattern.
 */
#include "Views/Overview/OverviewRules.h"

#include <QRegularExpression>

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>

#include "Services/Scan/LargeFileFilter.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel::overview {

namespace {

QString overviewText(std::string_view key) {
    return QString::fromStdString(localized(key));
}

QString overviewFormat(std::string_view key, std::initializer_list<FormatArgument> arguments) {
    return QString::fromStdString(formatLocalized(key, arguments));
}

QString overviewStorage(int64_t bytes) {
    return QString::fromStdString(formatStorageBytes(bytes));
}

}  // namespace

// ---- Category style --------------------------------------------------------------

QString CategoryStyle::name(OverviewCategory category) {
    switch (category) {
    case OverviewCategory::appCaches:
        return overviewText("App Caches");
    case OverviewCategory::devTools:
        return overviewText("Developer Tools");
    case OverviewCategory::largeFiles:
        return overviewText("Large Files");
    case OverviewCategory::apps:
        return overviewText("Installed apps");
    case OverviewCategory::leftovers:
        return overviewText("Leftovers from deleted apps");
    }
    return {};
}

// The category's raw value doubles as its color name, and barSegments() also uses it as the
// segment's key, so changing a raw value affects both.
QString CategoryStyle::color(OverviewCategory category) {
    return QString::fromLatin1(rawValue(category));
}

QString CategoryStyle::tileColor(OverviewCategory category) {
    switch (category) {
    case OverviewCategory::appCaches:
        return QStringLiteral("appCachesTile");
    case OverviewCategory::devTools:
        return QStringLiteral("devToolsTile");
    case OverviewCategory::leftovers:
        return QStringLiteral("leftoversTile");
    // These two have no separate tile shade and reuse the plain color.
    case OverviewCategory::largeFiles:
    case OverviewCategory::apps:
        return color(category);
    }
    return {};
}

QString CategoryStyle::symbol(OverviewCategory category) {
    switch (category) {
    case OverviewCategory::appCaches:
        return QStringLiteral("internaldrive.fill");
    case OverviewCategory::devTools:
        return QStringLiteral("hammer.fill");
    case OverviewCategory::largeFiles:
        return QStringLiteral("doc.fill");
    case OverviewCategory::apps:
        return QStringLiteral("square.grid.2x2.fill");
    case OverviewCategory::leftovers:
        return QStringLiteral("shippingbox.fill");
    }
    return {};
}

bool CategoryStyle::isReview(OverviewCategory category) {
    return category == OverviewCategory::largeFiles || category == OverviewCategory::apps ||
           category == OverviewCategory::leftovers;
}

QString CategoryStyle::shareText(double share) {
    // The share is a fraction, not a percentage. The negated test also catches NaN, which a plain
    // "share <= 0" would let through. 0.0004 gives "<0.1%" instead of a misleading "0.0%", and
    // 0.1234 gives "12.3%".
    if (!(share > 0)) return QStringLiteral("0%");
    if (share < 0.001) return QStringLiteral("<0.1%");
    return QString::asprintf("%.1f%%", share * 100);
}

QString largeFilesLine(int64_t count, const LargeFileFilterSnapshot& filter) {
    const auto size = label(sizeThreshold(filter));
    // The span is empty when the age threshold has no wording for the row, and then the sentence
    // drops its "not used in" part. Zero, one and many files each have their own pair of keys, so
    // a change in wording has to be made in all six.
    const auto span = rowSpan(ageThreshold(filter));
    if (count == 0) {
        if (span) return overviewFormat("No files over %@ not used in %@", {size, *span});
        return overviewFormat("No files over %@", {size});
    }
    const auto number = static_cast<long long>(count);
    if (count == 1) {
        if (span) return overviewFormat("1 file over %@ not used in %@", {size, *span});
        return overviewFormat("1 file over %@", {size});
    }
    if (span) return overviewFormat("%lld files over %@ not used in %@", {number, size, *span});
    return overviewFormat("%lld files over %@", {number, size});
}

// ---- Disk bar --------------------------------------------------------------------

std::vector<double> DiskBar::widths(const std::vector<int64_t>& values, double barWidth) {
    // Widths are proportional to the values, but no run is thinner than minimumRun. If the gap
    // were 2 and the minimum 3, values 1 and 99 on a bar of 102 would leave 100 to draw on: the
    // runs start as 3 and 99, which is 2 too much, and the wider one is cut to 97.
    if (values.empty()) return {};
    // There is one gap fewer than there are runs. A bar narrower than its gaps gives 0 here, not a
    // negative width.
    const double drawable = std::max(0.0, barWidth - gap * double(values.size() - 1));
    int64_t sum = 0;
    for (const auto value : values) sum += value;
    // With nothing to share out, each run gets width 0; this also avoids dividing by zero below.
    if (sum <= 0) return std::vector<double>(values.size(), 0.0);
    std::vector<double> result;
    result.reserve(values.size());
    double total = 0;
    for (const auto value : values) {
        result.push_back(std::max(drawable * double(value) / double(sum), minimumRun));
        total += result.back();
    }
    if (total > drawable) {
        // The widest run gives up what the minimums took; the first of equals.
        const auto widest = std::max_element(result.begin(), result.end());
        *widest = std::max(minimumRun, *widest - (total - drawable));
    }
    return result;
}

std::vector<BarPlacement> DiskBar::layout(const std::vector<int64_t>& values, double barWidth) {
    // Only positive values take part in the sharing, because widths() would give an empty segment
    // a minimum run and a gap. The result still has one placement per input value, so indexes
    // match the caller's list. With a gap of 2 and a smaller minimum, values 50, 0, 50 on a bar of
    // 102 are placed at 0 with width 50, at 50 with width 0, and at 52 with width 50.
    std::vector<int64_t> drawn;
    for (const auto value : values)
        if (value > 0) drawn.push_back(value);
    const auto drawnWidths = widths(drawn, barWidth);
    std::vector<BarPlacement> placements;
    placements.reserve(values.size());
    double position = 0;
    size_t next = 0;
    for (const auto value : values) {
        if (value <= 0) {
            placements.push_back({position, 0});
            continue;
        }
        // The gap goes before each drawn run except the first, so skipped values add no extra
        // space and the bar has no gap at its end.
        if (next > 0) position += gap;
        placements.push_back({position, drawnWidths[next]});
        position += drawnWidths[next];
        ++next;
    }
    return placements;
}

std::optional<int> DiskBar::segmentIndex(double x, const std::vector<BarPlacement>& placements) {
    std::optional<int> nearest;
    double nearestDistance = 0;
    for (size_t i = 0; i < placements.size(); ++i) {
        const auto& placement = placements[i];
        // Empty segments can't be hit, even when the point lies exactly on their position.
        if (placement.width <= 0) continue;
        if (placement.x <= x && x <= placement.x + placement.width) return int(i);
        const double distance = x < placement.x ? placement.x - x : x - (placement.x + placement.width);
        // A point in a gap or outside the bar goes to the nearest drawn segment, and the strict
        // comparison leaves a tie with the earlier one. With runs at 0 to 50 and 52 to 102, x = 51
        // is 1 away from both and gives the first. The result is empty only when no segment has a
        // width.
        if (!nearest || distance < nearestDistance) {
            nearest = int(i);
            nearestDistance = distance;
        }
    }
    return nearest;
}

QString DiskBar::accessibilityText(const std::vector<BarSegment>& segments) {
    QStringList parts;
    for (const auto& segment : segments)
        if (segment.bytes > 0)
            parts << overviewFormat("%@ %@", {segment.label.toStdString(), formatStorageBytes(segment.bytes)});
    return parts.join(QStringLiteral(", "));
}

std::vector<BarSegment> barSegments(const OverviewBreakdown& breakdown) {
    std::vector<BarSegment> segments;
    // The order here is the order along the bar: the categories, then everything else, then free
    // space. Segments of zero bytes are kept so that indexes don't shift; layout() gives them no
    // width and accessibilityText() leaves them out.
    for (const auto category : allOverviewCategories)
        segments.push_back({QString::fromLatin1(rawValue(category)), CategoryStyle::name(category),
                            breakdown.bytes(category), CategoryStyle::color(category)});
    segments.push_back({QStringLiteral("everythingElse"), overviewText("Everything else"),
                        breakdown.everythingElseBytes(), QStringLiteral("everythingElse")});
    segments.push_back(
        {QStringLiteral("free"), overviewText("Free"), breakdown.freeBytes, QStringLiteral("freeSpace")});
    return segments;
}

double bubbleDiameter(int64_t bytes, int64_t largestBytes) {
    // Without a usable size the bubble gets the smallest diameter, which also keeps the division
    // and the root below valid.
    if (largestBytes <= 0 || bytes <= 0) return 72;
    // The diameter runs from 72 to 109 for sizes up to the largest. The root keeps small sizes
    // visible: a quarter of the largest gives 72 + 37 * 0.5 = 90.5, where a linear scale would
    // give 81.25.
    return 72 + 37 * std::sqrt(double(bytes) / double(largestBytes));
}

// ---- Category rows ---------------------------------------------------------------

QString cacheDetail(int64_t safeBytes) {
    if (safeBytes < 1) return overviewText("Nothing safe to clean");
    return overviewFormat("%@ safe to clean", {formatBytes(safeBytes)});
}

namespace {

// "1 item", "3 items"; "1 app", "3 apps".
QString counted(int64_t count, const char* one, const char* many) {
    // Only exactly one takes the singular, so zero reads "0 items". The plural key must contain a
    // single %lld for the count.
    if (count == 1) return overviewText(one);
    return overviewFormat(many, {static_cast<long long>(count)});
}

QString recordedDetail(const CategoryRowInput& input, const ScanRecord& record) {
    switch (input.category) {
    case OverviewCategory::appCaches:
    case OverviewCategory::devTools:
        // A record can lack its safe size, and then the row falls back to the number of items
        // instead of claiming that nothing is safe to clean.
        if (record.safeBytes) return cacheDetail(*record.safeBytes);
        return counted(record.count, "1 item", "%lld items");
    case OverviewCategory::largeFiles:
        // The filter the record was made under: a new one applies from the next scan.
        return largeFilesLine(record.count, record.largeFileFilter.value_or(input.largeFileFilter));
    case OverviewCategory::apps:
        return counted(record.count, "1 app", "%lld apps");
    case OverviewCategory::leftovers:
        if (record.count < 1) return overviewText("Nothing left behind");
        return counted(record.count, "1 item", "%lld items");
    }
    return {};
}

QString liveDetail(const CategoryRowInput& input) {
    switch (input.category) {
    case OverviewCategory::appCaches:
    case OverviewCategory::devTools:
        // Unlike in a record, a missing safe size counts as zero here and reads "Nothing safe to
        // clean".
        return cacheDetail(input.safeBytes.value_or(0));
    case OverviewCategory::largeFiles:
        return largeFilesLine(input.largeFilesCount, input.largeFileFilter);
    case OverviewCategory::apps:
        // Apps that haven't been opened take the place of the plain count: with 40 apps of which 6
        // are unopened, the row speaks only of the 6.
        if (input.appsNotOpenedIn90Days > 0)
            return overviewFormat("%lld not opened in 90 days", {static_cast<long long>(input.appsNotOpenedIn90Days)});
        return counted(input.appsCount, "1 app", "%lld apps");
    case OverviewCategory::leftovers:
        if (input.leftoversCount < 1) return overviewText("Nothing left behind");
        return counted(input.leftoversCount, "1 item", "%lld items");
    }
    return {};
}

}  // namespace

CategoryRowContent categoryRow(const CategoryRowInput& input) {
    using Phase = OverviewCategoryPhase;
    CategoryRowContent row;
    row.name = CategoryStyle::name(input.category);
    row.symbol = CategoryStyle::symbol(input.category);
    row.tileColor = CategoryStyle::tileColor(input.category);

    // The phase alone chooses the status text, while the badge and the trailing part further down
    // also depend on isRecorded, because a saved figure can be on show while a category waits or
    // is scanned again.
    switch (input.phase) {
    case Phase::needsAccess:
        row.status = overviewText("Needs Full Disk Access");
        break;
    case Phase::scanning:
        // The apps scan has two visible steps: listing the installed apps, during which the
        // general text is used, and then measuring them.
        row.status = input.category == OverviewCategory::apps && !input.isScanningInstalledApps
                         ? overviewText("Measuring each app and its files…")
                         : overviewText("Scanning…");
        row.isShimmering = true;
        break;
    case Phase::waiting:
        row.status = overviewText("Up next");
        break;
    case Phase::ready:
        row.status = liveDetail(input);
        break;
    case Phase::notScanned:
        // The saved detail needs both the flag and the record itself; with either missing the row
        // says it hasn't been scanned.
        row.status =
            input.record && input.isRecorded ? recordedDetail(input, *input.record) : overviewText("Not scanned yet");
        break;
    }

    const bool showsFigure = input.phase == Phase::ready || input.phase == Phase::scanning || input.isRecorded;
    bool isEmptyLargeFiles = false;
    if (input.category == OverviewCategory::largeFiles) {
        // The count is taken from the source on show: the live one when ready, the record's when
        // not scanned. In the other phases the flag stays false, so a scan in progress doesn't
        // offer the filter change.
        if (input.phase == Phase::ready)
            isEmptyLargeFiles = input.largeFilesCount == 0;
        else if (input.phase == Phase::notScanned && input.isRecorded && input.record)
            isEmptyLargeFiles = input.record->count == 0;
    }
    // The last condition is needed because isRecorded alone makes showsFigure true, even for a
    // category that has lost its access.
    row.showsReviewBadge = CategoryStyle::isReview(input.category) && showsFigure && !isEmptyLargeFiles &&
                           input.phase != Phase::needsAccess;

    // The first match wins. Missing access hides even a saved figure, while waiting and unscanned
    // rows lose theirs only if nothing was recorded. A row being scanned always reaches the last
    // branch and keeps its figure.
    if (input.phase == Phase::needsAccess)
        row.trailing = RowTrailing::lock;
    else if (input.phase == Phase::waiting && !input.isRecorded)
        row.trailing = RowTrailing::nothing;
    else if (input.phase == Phase::notScanned && !input.isRecorded)
        row.trailing = RowTrailing::scan;
    else
        row.trailing = isEmptyLargeFiles ? RowTrailing::changeFilter : RowTrailing::figure;

    // The note compares live app sizes, so it is made only when the apps scan is ready.
    if (input.category == OverviewCategory::apps && input.phase == Phase::ready)
        row.note = appsLeftOutNote(input.appsBytes, input.appsListedBytes, input.bytes);
    row.shareText = CategoryStyle::shareText(input.share);
    row.sizeText = overviewStorage(input.bytes);
    row.isSizeSecondary = input.isRecorded;
    // The scan time is given only beside figures that come from a finished scan, so a first scan
    // in progress shows none.
    if ((input.phase == Phase::ready || input.isRecorded) && input.record)
        row.help = overviewFormat("Scanned %@", {compactAgoText(input.record->completedAt, input.now)});
    return row;
}

QString appsLeftOutNote(int64_t appsBytes, int64_t listedBytes, int64_t claimedBytes) {
    // Apps can take more space than the row claims for two reasons, which are worked out
    // separately. With 10 GB in all, 8 GB listed and 5 GB claimed, 3 GB are counted in the rows
    // above and 2 GB lie on other drives. The floor at 0 keeps figures that disagree from
    // producing a negative size.
    const int64_t countedAbove = std::max<int64_t>(0, listedBytes - claimedBytes);
    const int64_t otherDrives = std::max<int64_t>(0, appsBytes - listedBytes);
    const auto all = formatBytes(appsBytes);
    if (countedAbove > 0 && otherDrives > 0)
        return overviewFormat("%@ in all; %@ of it counted in the rows above, %@ on other drives",
                              {all, formatBytes(countedAbove), formatBytes(otherDrives)});
    if (countedAbove > 0)
        return overviewFormat("%@ in all; %@ of it counted in the rows above", {all, formatBytes(countedAbove)});
    if (otherDrives > 0) return overviewFormat("%@ in all; %@ of it on other drives", {all, formatBytes(otherDrives)});
    return {};
}

// ---- Confirmation ----------------------------------------------------------------

ConfirmationContent confirmation(std::optional<int64_t> appCacheSafeBytes, std::optional<int64_t> devToolSafeBytes,
                                 const OverviewBreakdown& breakdown) {
    ConfirmationContent content;
    // A missing size adds nothing to the total and gets no row below. With 3 GB of app caches and
    // no developer tools figure, the title says 3 GB and one row is listed.
    const int64_t total = appCacheSafeBytes.value_or(0) + devToolSafeBytes.value_or(0);
    content.title = overviewFormat("Move %@ to the Trash?", {formatBytes(total)});
    content.explanation =
        overviewText("Only items marked Safe. They rebuild when needed, and you can put anything back from the Trash.");
    const std::pair<OverviewCategory, std::optional<int64_t>> candidates[] = {
        {OverviewCategory::appCaches, appCacheSafeBytes}, {OverviewCategory::devTools, devToolSafeBytes}};
    for (const auto& [category, bytes] : candidates) {
        if (!bytes || *bytes <= 0) continue;
        // The last text sets the safe part against the whole category, as in "3 GB" followed by "
        // of 8 GB". Its leading space is part of the key.
        content.rows.push_back({category, CategoryStyle::name(category), QString::fromStdString(formatBytes(*bytes)),
                                overviewFormat(" of %@", {formatStorageBytes(breakdown.bytes(category))})});
    }
    return content;
}

SummaryTexts summaryTexts(const OverviewBreakdown& breakdown) {
    SummaryTexts texts;
    // A total of zero or less means that the disk hasn't been read yet. Only the first text is
    // filled then, and the others stay empty.
    if (breakdown.totalBytes <= 0) {
        texts.usedOfTotal = overviewText("Waiting for disk information");
        return texts;
    }
    const auto used = formatStorageBytes(breakdown.usedBytes);
    const auto total = formatStorageBytes(breakdown.totalBytes);
    texts.usedOfTotal = overviewFormat("%@ of %@ used", {used, total});
    texts.used = overviewFormat("%@ used", {used});
    texts.ofTotal = overviewFormat("of %@", {total});
    texts.free = overviewFormat("%@ free", {formatStorageBytes(breakdown.freeBytes)});
    return texts;
}

QString trashFootnote(int64_t trashBytes, TrashReading reading) {
    // The limit is a decimal gigabyte and is itself included: 999,999,999 bytes give no footnote,
    // 1,000,000,000 do. If the Trash couldn't be read, the byte count is ignored whatever it
    // holds.
    if (reading != TrashReading::readable || trashBytes < 1'000'000'000) return {};
    return overviewFormat(
        "%@ of the used space is already in the Trash, including iCloud Drive. Emptying it in Finder frees it.",
        {formatBytes(trashBytes)});
}

QString shortTimeText(QTime time, const QLocale& locale) {
    // Some locales' short style still carries seconds ("HH:mm:ss" in the C
    // locale): they are taken out with the separator before them.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // The leading class takes the separator but stops at hour, minute and am/pm letters and at
    // quotes, so those survive. "HH:mm:ss" becomes "HH:mm" and "h:mm:ss AP" becomes "h:mm AP"; a
    // format without seconds is left as it is.
    static const QRegularExpression seconds(QStringLiteral("[^Hhmapz']*s+(\\.z+)?"));
    format.remove(seconds);
    // Removing the seconds can leave a space at either end of the format, which would otherwise
    // show up in the text.
    return locale.toString(time, format.trimmed());
}

QString scheduleFootnote(std::optional<Date> dueDate, Date now) {
    if (!dueDate) return {};
    // A due date already past means the clean runs as soon as it can.
    const Date next = std::max(*dueDate, now);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(next.time_since_epoch()).count();
    // The seconds are read as Unix time and turned into local time, so the hour shown is that of
    // the user's time zone.
    const auto when = QDateTime::fromSecsSinceEpoch(seconds);
    const auto time = shortTimeText(when.time(), QLocale()).toStdString();
    // Day and time both come from the adjusted date. A clean that was due yesterday is therefore
    // announced for the current day and minute, not with today's date and yesterday's hour.
    return overviewFormat("Next scheduled clean: %@ at %@", {relativeDateText(next, now), time});
}

}  // namespace vantorel::overview
