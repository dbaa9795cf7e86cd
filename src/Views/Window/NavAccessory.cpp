/*
 * Works out what one sidebar row shows from the store's scan phases and byte totals. The tab is
 * mapped to its overview categories, the phases decide whether it spins, and only then are sizes
 * added up and formatted. Tabs without categories show nothing, except the protection tab, which
 * follows its own model.
 */
#include "Views/Window/NavAccessory.h"

#include <algorithm>
#include <vector>

#include "Utilities/ByteCount.h"
#include "Utilities/Formatting.h"

namespace vantorel::window {

namespace {

// An empty list means the tab has no figure. Only the uninstaller has two categories, so only its
// row can be partly done.
std::vector<OverviewCategory> categoriesBehind(Tab tab) {
    switch (tab) {
    case Tab::appCaches:
        return {OverviewCategory::appCaches};
    case Tab::devTools:
        return {OverviewCategory::devTools};
    case Tab::largeFiles:
        return {OverviewCategory::largeFiles};
    case Tab::uninstaller:
        return {OverviewCategory::apps, OverviewCategory::leftovers};
    default:
        return {};
    }
}

// A category's figure as its own page counts it: its live list's total
// once ready, else the recorded total of its last scan; 0 without either.
int64_t listedFigure(const KestroStore& store, OverviewCategory category) {
    if (store.overviewPhase(category) == KestroStore::OverviewCategoryPhase::ready) return store.totals(category).bytes;
    if (!store.isShowingRecordedFigure(category)) return 0;
    const auto record = store.applicableRecord(category);
    return record ? record->bytes : 0;
}

}  // namespace

QString NavAccessory::kindName() const {
    switch (kind) {
    case Kind::value:
        return QStringLiteral("value");
    case Kind::progress:
        return QStringLiteral("progress");
    case Kind::none:
        break;
    }
    return QStringLiteral("none");
}

NavAccessory navAccessory(Tab tab, KestroStore& store, int64_t totalDiskBytes, int64_t freeDiskBytes,
                          const ProtectionModel& protection) {
    using Phase = KestroStore::OverviewCategoryPhase;
    // This has to come before the category lookup, which gives an empty list for this tab and
    // would end with no accessory.
    if (tab == Tab::protection) return protection.isScanning() ? NavAccessory::progress() : NavAccessory{};
    const auto categories = categoriesBehind(tab);
    if (categories.empty()) return {};

    std::vector<Phase> phases;
    for (const auto category : categories) phases.push_back(store.overviewPhase(category));
    if (std::ranges::find(phases, Phase::scanning) != phases.end()) return NavAccessory::progress();
    // One step done and the other still queued spins; all queued shows the
    // recorded figure like any other wait.
    const auto waiting = std::ranges::count(phases, Phase::waiting);
    // For the uninstaller, one ready and one waiting category gives 1 < 2 and spins, while two
    // waiting give 2 < 2 and go on to the sum. A tab with one category never spins here.
    if (waiting > 0 && waiting < static_cast<std::ptrdiff_t>(phases.size())) return NavAccessory::progress();

    int64_t sum = 0;
    bool dimmed = false;
    const auto add = [&](OverviewCategory category, int64_t bytes) {
        sum = ByteCount::sum(sum, bytes);
        // A single recorded figure dims the whole sum, even if the other category is live.
        dimmed = dimmed || store.isShowingRecordedFigure(category);
    };
    if (tab == Tab::uninstaller) {
        for (const auto category : categories) add(category, listedFigure(store, category));
    } else {
        const auto breakdown = store.overviewBreakdown(totalDiskBytes, freeDiskBytes);
        for (const auto category : categories) add(category, breakdown.bytes(category));
    }
    // A zero total shows no text at all, whether or not it would have been dimmed.
    if (sum <= 0) return {};
    return NavAccessory::value(QString::fromStdString(formatStorageBytes(sum)), dimmed);
}

}  // namespace vantorel::window
