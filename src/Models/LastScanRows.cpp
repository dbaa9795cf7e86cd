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

}  // namespace vantorel
