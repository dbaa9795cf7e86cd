#include "Models/LastScanRows.h"

namespace vantorel {

bool LastScanRows::isEmpty(LastScanSection section) const {
    switch (section) {
    case LastScanSection::appCaches:
        return cacheItems.empty();
    case LastScanSection::devTools:
        return devTools.empty();
    case LastScanSection::simulators:
        return simulatorDevices.empty();
    case LastScanSection::runtimes:
        return simulatorRuntimes.empty();
    case LastScanSection::projects:
        return projectGroups.empty();
    case LastScanSection::apps:
        return installedApps.empty();
    case LastScanSection::leftovers:
        return orphanLeftovers.empty();
    }
    return true;
}

void LastScanRows::clear(LastScanSection section) {
    switch (section) {
    case LastScanSection::appCaches:
        cacheItems.clear();
        break;
    case LastScanSection::devTools:
        devTools.clear();
        break;
    case LastScanSection::simulators:
        simulatorDevices.clear();
        break;
    case LastScanSection::runtimes:
        simulatorRuntimes.clear();
        break;
    case LastScanSection::projects:
        projectGroups.clear();
        break;
    case LastScanSection::apps:
        installedApps.clear();
        break;
    case LastScanSection::leftovers:
        orphanLeftovers.clear();
        break;
    }
    savedAt.erase(section);
}

std::optional<Date> LastScanRows::oldestSavedAt(const std::vector<LastScanSection>& showing) const {
    std::optional<Date> oldest;
    for (auto section : showing) {
        if (isEmpty(section)) continue;
        const auto found = savedAt.find(section);
        if (found == savedAt.end()) continue;
        if (!oldest || found->second < *oldest) oldest = found->second;
    }
    return oldest;
}

}  // namespace vantorel
