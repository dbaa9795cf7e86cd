/*
 * A fixed table with one row per tab answers the lookups of a tab's stored name, title, icon and
 * colours, and the reverse lookup from a stored name. Opening a category from the overview maps it
 * to a tab, asks how many bytes count as safe cleanup, and sets the safety filter if there are
 * some. The scan selection is replaced only when the category is also settled, and the tab changes
 * last, once filter and selection are in place.
 */
#include "Services/Store/KestroStore.h"

#include <array>

#include "Utilities/Localization.h"

// The sidebar's vocabulary, the jump from an overview category to its tab
// with the safe rows chosen, and whether a category's results are settled.
namespace vantorel {

namespace {

struct TabInfo {
    KestroStore::Tab tab;
    std::string_view rawValue;
    std::string_view icon;
    uint32_t light;
    uint32_t dark;
};

// Rows are found by position, so they must follow the order of the enumerators: the tab with value
// 2 reads the third row. A new tab needs its row at the matching place and a larger array size.
constexpr std::array<TabInfo, 8> tabTable{{
    {KestroStore::Tab::overview, "Overview", "square.grid.2x2", 0x6745BF, 0xC5ACFF},
    {KestroStore::Tab::appCaches, "App Caches", "internaldrive", 0x087977, 0x62DACE},
    {KestroStore::Tab::browserCaches, "Browser Caches", "globe", 0x806018, 0xF4D175},
    {KestroStore::Tab::protection, "Protection", "shield", 0x297046, 0x87E3A3},
    {KestroStore::Tab::devTools, "Developer Tools", "hammer", 0x225DB0, 0x8CB8FF},
    {KestroStore::Tab::largeFiles, "Large Files", "tray.full", 0x9B500C, 0xFFC27C},
    {KestroStore::Tab::uninstaller, "App Uninstaller", "trash", 0xAC346A, 0xFFA4D1},
    {KestroStore::Tab::settings, "Settings", "gearshape", 0x405486, 0xAABCEF},
}};

const TabInfo& info(KestroStore::Tab tab) {
    return tabTable[static_cast<std::size_t>(tab)];
}

}  // namespace

std::string_view KestroStore::rawValue(Tab tab) {
    return info(tab).rawValue;
}

QString KestroStore::displayName(Tab tab) {
    // The raw value doubles as the localization key, so rewording it affects both the translation
    // lookup and tabFromRawValue.
    return QString::fromStdString(localized(info(tab).rawValue));
}

std::optional<KestroStore::Tab> KestroStore::tabFromRawValue(std::string_view raw) {
    // The match is exact, case included: "overview" finds nothing, "Overview" does.
    for (const auto& entry : tabTable)
        if (entry.rawValue == raw) return entry.tab;
    return std::nullopt;
}

std::string_view KestroStore::icon(Tab tab) {
    return info(tab).icon;
}

std::pair<uint32_t, uint32_t> KestroStore::tint(Tab tab) {
    return {info(tab).light, info(tab).dark};
}

const std::vector<KestroStore::Tab>& KestroStore::keyboardTabs() {
    static const std::vector<Tab> tabs{Tab::overview, Tab::appCaches, Tab::devTools, Tab::largeFiles, Tab::uninstaller};
    return tabs;
}

bool KestroStore::isSettled(OverviewCategory category) const {
    switch (category) {
    case OverviewCategory::appCaches:
        return hasSessionCacheScan() && !isScanningAll() && !isScanningGeneral();
    case OverviewCategory::devTools:
        return hasSessionCacheScan() && !isScanningAll() && !isScanningDeveloper() && !isScanningProjects();
    case OverviewCategory::largeFiles:
        return state_.hasCompletedLargeFileScan && !isScanningLargeFiles();
    case OverviewCategory::apps:
        // Each listed app needs an entry in the removable sizes. An empty list passes this test,
        // so the flags before it decide.
        return hasCompletedInstalledAppsScan() && !isScanningInstalledApps() && !isMeasuringRemovableTotals() &&
               std::all_of(installedApps().begin(), installedApps().end(),
                           [&](const InstalledApp& app) { return removableBytesByAppID().contains(app.id()); });
    case OverviewCategory::leftovers:
        return hasCompletedOrphanScan() && !isScanningOrphans();
    }
    return false;
}

void KestroStore::openFromOverview(OverviewCategory category) {
    // Other categories leave the filter, selection and tab untouched.
    if (category != OverviewCategory::appCaches && category != OverviewCategory::devTools) return;
    const Tab target = category == OverviewCategory::appCaches ? Tab::appCaches : Tab::devTools;
    const auto bytes = safeCleanupBytes(category);
    if (bytes && *bytes > 0) {
        // Set before the tab changes, so the tab's observer keeps it.
        setSafetyFilterVisitTab(target);
        // While scans still run, only the filter is set and existing ticks stay.
        if (isSettled(category)) {
            auto& selection = *scanSelection_;
            // Each branch fills only its own sets, so ticks from the other tab would otherwise
            // remain.
            selection.removeAll();
            IDSet ids;
            if (category == OverviewCategory::appCaches) {
                for (const auto& item : cacheItems())
                    if (countsAsSafeCleanup(item)) ids.insert(item.id());
                selection.setCacheIDs(std::move(ids));
            } else {
                for (const auto& tool : devTools())
                    if (countsAsSafeCleanup(tool)) ids.insert(tool.id);
                selection.setDevToolIDs(std::move(ids));
                IDSet artifacts;
                for (const auto& group : projectGroups())
                    for (const auto& artifact : group.artifacts)
                        if (countsAsSafeCleanup(artifact)) artifacts.insert(artifact.id());
                selection.setArtifactIDs(std::move(artifacts));
            }
        }
    }
    setSelectedTab(target);
}

}  // namespace vantorel
