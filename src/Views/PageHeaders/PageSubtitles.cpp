/*
 * Chooses the subtitle and timing state of the selected page from the store's current state.
 * selectedPageSubtitle() branches on the tab, and the page functions try their sources in a fixed
 * order: the line about saved results first, then a waiting text, then live counts. An empty
 * optional means that no line is shown, or, from lastScanSubtitle(), that the caller should go on
 * to the next source. Nothing is kept between calls, so the caller has to ask again when the store
 * or the time changes.
 */
#include "PageSubtitles.h"

#include <algorithm>

#include "ScanStatus.h"
#include "Services/Store/KestroStore.h"
#include "SubtitleCounts.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel::PageHeaders {
namespace {

using Tab = KestroStore::Tab;

const std::vector<LastScanSection> appCachesSections{LastScanSection::appCaches};
// The dev tools page shows rows of four sections, so its age line has to take all of them into
// account.
const std::vector<LastScanSection> devToolsSections{LastScanSection::devTools, LastScanSection::simulators,
                                                    LastScanSection::runtimes, LastScanSection::projects};
const std::vector<LastScanSection> appsSections{LastScanSection::apps};
const std::vector<LastScanSection> leftoversSections{LastScanSection::leftovers};

std::optional<std::string> appCachesSubtitle(const KestroStore& store, Date now) {
    if (auto saved = lastScanSubtitle(store, appCachesSections, ScanStep::cachesAndDevTools,
                                      store.isScanningGeneral() || store.isScanningAll(), now))
        return saved;
    const auto figures = appCachesSubtitleFigures(store);
    return pageSubtitle(figures.count, figures.bytes);
}

std::optional<std::string> devToolsSubtitle(const KestroStore& store, Date now) {
    // Any of these three scans can renew rows on this page, so each counts as scanning for the
    // saved line. The waiting text below leaves the projects scan out.
    const bool scanning = store.isScanningDeveloper() || store.isScanningProjects() || store.isScanningAll();
    if (auto saved = lastScanSubtitle(store, devToolsSections, ScanStep::cachesAndDevTools, scanning, now))
        return saved;
    // Waiting is reported only while there are neither live rows nor a cache scan from this
    // session. After such a scan an empty page shows its count of zero instead.
    if (!hasLiveDevToolsRows(store) && !store.hasSessionCacheScan())
        return subtitle(
            scanWaitStatus(store, ScanStep::cachesAndDevTools, store.isScanningDeveloper() || store.isScanningAll()),
            ScanWaitCopy::devTools());
    const auto figures = devToolsSubtitleFigures(store);
    return pageSubtitle(figures.count, figures.bytes);
}

std::optional<std::string> largeFilesSubtitle(const KestroStore& store, const LargeFilesListView& list, Date now) {
    if (!store.hasFullDiskAccess()) return std::nullopt;
    // The record only answers while no row is listed and the first scan for
    // these filters is pending, so rows always win over it.
    if (const auto lastScan = store.largeFilesLastScan()) {
        auto text = formatLocalized("From the last scan, %@", {compactAgoText(lastScan->scannedAt, now)});
        // Every kind but notScanned adds the suffix, not just a scan that is already running.
        if (scanWaitStatus(store, ScanStep::largeFiles, store.isScanningLargeFiles()).kind !=
            ScanWaitStatus::Kind::notScanned)
            text += localized(" · Checking again…");
        return text;
    }
    return largeFilesPageSubtitle(store, list);
}

// Installed apps and leftovers try their saved line first and fall through to the live one if
// there is none. Command line tools have no saved line and go there directly.
std::optional<std::string> uninstallerSubtitle(const KestroStore& store, Date now) {
    if (!store.hasFullDiskAccess()) return std::nullopt;
    switch (store.uninstallSection()) {
    case UninstallSection::installedApps:
        if (auto saved = lastScanSubtitle(store, appsSections, ScanStep::apps, store.isScanningInstalledApps(), now))
            return saved;
        break;
    case UninstallSection::leftovers:
        if (auto saved =
                lastScanSubtitle(store, leftoversSections, ScanStep::leftovers, store.isScanningOrphans(), now))
            return saved;
        break;
    case UninstallSection::commandLineTools:
        break;
    }
    return uninstallerPageSubtitle(store);
}

}  // namespace

// Only a count of exactly 1 takes the singular text, so 0 gives "0 items". The cast makes the
// argument match %lld.
std::string pageSubtitle(int64_t count, int64_t bytes) {
    if (count == 1) return formatLocalized("1 item · %@ recoverable", {formatBytes(bytes)});
    return formatLocalized("%lld items · %@ recoverable", {static_cast<long long>(count), formatBytes(bytes)});
}

// Returns nothing when the store has no saved date for the given sections, which tells the caller
// to use live figures. One date stands for all the sections together, so the line shows a single
// age however many the page has.
std::optional<std::string> lastScanSubtitle(const KestroStore& store, const std::vector<LastScanSection>& showing,
                                            ScanStep step, bool isScanning, Date now) {
    const auto oldest = store.lastScanRows().oldestSavedAt(showing);
    if (!oldest) return std::nullopt;
    auto text = formatLocalized("From the last scan, %@", {compactAgoText(*oldest, now)});
    if (scanWaitStatus(store, step, isScanning).kind != ScanWaitStatus::Kind::notScanned)
        text += localized(" · Checking again…");
    return text;
}

// A step active in the queue is named first, then a full scan, and only an idle store shows an
// age. The full scan appears under the name of the caches and dev tools step.
std::optional<std::string> overviewPageSubtitle(const KestroStore& store, Date now) {
    if (const auto active = store.scanQueue().active) return formatLocalized("Scanning %@…", {displayName(*active)});
    if (store.isScanningAll()) return formatLocalized("Scanning %@…", {displayName(ScanStep::cachesAndDevTools)});
    std::optional<Date> latest;
    for (const auto& [category, record] : store.scanRecords())
        if (!latest || record.completedAt > *latest) latest = record.completedAt;
    if (!latest) return std::nullopt;
    return formatLocalized("Scanned %@", {compactAgoText(*latest, now)});
}

std::string largeFilesPageSubtitle(const KestroStore& store, const LargeFilesListView& list) {
    if (isAwaitingFirstLargeFileScan(store))
        return subtitle(scanWaitStatus(store, ScanStep::largeFiles, store.isScanningLargeFiles()),
                        ScanWaitCopy::largeFiles());
    const auto& summary = store.largeFileScanSummary();
    // Counts are shown while files exist, a scan runs or no summary is there yet. Only a finished
    // scan that found nothing gets past this test.
    if (!store.largeFiles().empty() || store.isScanningLargeFiles() || !summary) {
        // The condition above looks at all files, but the count covers just those the list shows.
        // A search that matches none of 40 files therefore gives "0 files" and not "Nothing to
        // review".
        const auto visible = largeFilesVisibleForSubtitle(store, list);
        int64_t bytes = 0;
        for (const auto& file : visible) bytes += file.sizeBytes;
        if (visible.size() == 1) return formatLocalized("1 file · %@ to review", {formatBytes(bytes)});
        return formatLocalized("%lld files · %@ to review",
                               {static_cast<long long>(visible.size()), formatBytes(bytes)});
    }
    // An empty result means nothing to review only if every root could be read. One unreadable
    // root is enough for the other text.
    if (summary->unreadableRoots.empty()) return localized("Nothing to review");
    return localized("Scan incomplete");
}

std::optional<std::string> uninstallerPageSubtitle(const KestroStore& store) {
    // Leftovers and tools: "5 items · 1.2 GB", or the selection in place of
    // the total once something is ticked.
    const auto sectionLine = [](const std::string& lead, int64_t total, int64_t selectedCount, int64_t selectedBytes) {
        // With 5 items and none ticked, the line is "5 items" and the total size. With 2 ticked it
        // becomes "5 items · 2 selected" and the size of those two.
        const auto tail = selectedCount < 1
                              ? formatBytes(total)
                              : formatLocalized("%lld selected · %@",
                                                {static_cast<long long>(selectedCount), formatBytes(selectedBytes)});
        return lead + " · " + tail;
    };
    if (store.uninstallSection() == UninstallSection::leftovers) {
        const auto& leftovers = store.orphanLeftovers();
        if (leftovers.empty()) return std::nullopt;
        return sectionLine(
            leftovers.size() == 1 ? localized("1 item")
                                  : formatLocalized("%lld items", {static_cast<long long>(leftovers.size())}),
            store.totals(OverviewCategory::leftovers).bytes, store.selectedOrphanCount(), store.selectedOrphanBytes());
    }
    if (store.uninstallSection() == UninstallSection::commandLineTools) {
        const auto& tools = store.commandLineTools();
        if (tools.isEmpty()) return std::nullopt;
        // Standalone and managed tools form one count, so 3 and 2 read as "5 tools". The selection
        // is added up from its two lists in the same way.
        const auto count = static_cast<long long>(tools.standalone.size() + tools.managed.size());
        const auto selected =
            static_cast<int64_t>(store.selectedCommandLineTools().size() + store.selectedPackageManagerTools().size());
        return sectionLine(count == 1 ? localized("1 tool") : formatLocalized("%lld tools", {count}),
                           tools.totalBytes(), selected, store.selectedCommandLineToolBytes());
    }
    // No apps before a completed scan means waiting, so the scan's status is shown. No apps after
    // one leaves the parts empty, and the header has no subtitle.
    if (store.installedApps().empty() && !store.hasCompletedInstalledAppsScan())
        return subtitle(scanWaitStatus(store, ScanStep::apps, store.isScanningInstalledApps()), ScanWaitCopy::apps());
    const auto parts = installedAppsSubtitleParts(store);
    if (!parts) return std::nullopt;
    return parts->lead + " · " + parts->tail;
}

std::optional<InstalledAppsSubtitleParts> installedAppsSubtitleParts(const KestroStore& store) {
    const auto& apps = store.installedApps();
    if (apps.empty()) return std::nullopt;
    InstalledAppsSubtitleParts parts;
    parts.lead =
        apps.size() == 1 ? localized("1 app") : formatLocalized("%lld apps", {static_cast<long long>(apps.size())});
    // A selection takes the place of the total even while sizes are still being measured. Without
    // one, the total is held back until every app has been measured, so a partial sum is not shown
    // as the whole.
    if (!store.selectedAppIDs().empty()) {
        parts.tail = formatLocalized("%lld selected · %@", {static_cast<long long>(store.selectedAppIDs().size()),
                                                            formatBytes(store.selectedAppsRemovableBytes())});
    } else if (store.hasMeasuredAllRemovableTotals()) {
        // The same total the sidebar shows and the overview accounts for.
        parts.tail = formatBytes(store.totals(OverviewCategory::apps).bytes);
    } else {
        parts.tail = localized("Measuring space…");
    }
    return parts;
}

// The list settings affect the large files page alone. The last three tabs have no subtitle and
// are named one by one instead of falling under a default.
std::optional<std::string> selectedPageSubtitle(const KestroStore& store, Date now, const LargeFilesListView& list) {
    switch (store.selectedTab()) {
    case Tab::overview:
        return overviewPageSubtitle(store, now);
    case Tab::appCaches:
        return appCachesSubtitle(store, now);
    case Tab::devTools:
        return devToolsSubtitle(store, now);
    case Tab::largeFiles:
        return largeFilesSubtitle(store, list, now);
    case Tab::uninstaller:
        return uninstallerSubtitle(store, now);
    case Tab::browserCaches:
    case Tab::protection:
    case Tab::settings:
        break;
    }
    return std::nullopt;
}

// App caches and dev tools are filled by the same step and so share one timing. The overview has
// no single step and yields nothing here, because scanTimingInputs() deals with it beforehand.
std::optional<ScanStep> selectedTimingStep(const KestroStore& store) {
    switch (store.selectedTab()) {
    case Tab::appCaches:
    case Tab::devTools:
        return ScanStep::cachesAndDevTools;
    case Tab::largeFiles:
        return ScanStep::largeFiles;
    case Tab::uninstaller:
        switch (store.uninstallSection()) {
        case UninstallSection::installedApps:
            return ScanStep::apps;
        case UninstallSection::leftovers:
            return ScanStep::leftovers;
        case UninstallSection::commandLineTools:
            return ScanStep::commandLineTools;
        }
        break;
    default:
        break;
    }
    return std::nullopt;
}

std::optional<ScanTimingInputs> scanTimingInputs(const KestroStore& store) {
    if (store.selectedTab() == Tab::overview) {
        bool complete = true;
        for (auto step : allScanSteps) {
            // Steps that run only on demand, or that need disk access not yet granted, are
            // skipped, as they would otherwise keep the overview from ever being complete. Of the
            // rest, a single one without results from this session makes it incomplete.
            if (runsOnlyOnDemand(step) || (needsFullDiskAccess(step) && !store.hasFullDiskAccess())) continue;
            complete = complete && store.hasSessionResults(step);
        }
        return ScanTimingInputs{"overview-scan-timing",
                                store.scanQueue().isRunningCategoryScan() || store.isScanningAll(), complete};
    }
    const auto step = selectedTimingStep(store);
    if (!step) return std::nullopt;
    // A full scan is passed on as scanning for the caches and dev tools step only. The other steps
    // hand over false and rely on what scanWaitStatus() reads from the store.
    const bool flag = *step == ScanStep::cachesAndDevTools && store.isScanningAll();
    // A step waiting in the queue again is not complete, even if earlier results from this session
    // are still there.
    return ScanTimingInputs{
        std::string(rawValue(*step)),
        scanWaitStatus(store, *step, flag).kind == ScanWaitStatus::Kind::scanning,
        !store.scanQueue().isQueued(*step) && store.hasSessionResults(*step),
    };
}

}  // namespace vantorel::PageHeaders
