#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Models/CacheItem.h"
#include "Models/DeveloperFindings.h"
#include "Models/InstalledApps.h"
#include "Models/UninstallPlans.h"
#include "Platform/Clock.h"

namespace vantorel {

// The sections of the saved last scan, in their order.
enum class LastScanSection { appCaches, devTools, simulators, runtimes, projects, apps, leftovers };

inline constexpr std::array<LastScanSection, 7> allLastScanSections{
    LastScanSection::appCaches, LastScanSection::devTools, LastScanSection::simulators, LastScanSection::runtimes,
    LastScanSection::projects,  LastScanSection::apps,     LastScanSection::leftovers,
};

// The rows restored from the last-scan file, shown beside live results
// until live rows replace them. Each section has one list.
struct LastScanRows {
    std::map<LastScanSection, Date> savedAt;
    std::vector<CacheItem> cacheItems;
    std::vector<DevTool> devTools;
    std::vector<SimulatorDevice> simulatorDevices;
    std::vector<SimulatorRuntime> simulatorRuntimes;
    std::vector<ProjectGroup> projectGroups;
    std::vector<InstalledApp> installedApps;
    std::map<std::string, int64_t> removableBytesByAppPath;
    std::vector<UninstallItem> orphanLeftovers;

    // Whether the section's list holds no row.
    bool isEmpty(LastScanSection section) const;
    // Empties the section's list and forgets its save date; the removable
    // bytes of saved apps belong to no section and stay.
    void clear(LastScanSection section);
    // The oldest save date among the given sections that still show saved
    // rows; none when none of them does.
    std::optional<Date> oldestSavedAt(const std::vector<LastScanSection>& showing) const;

    bool operator==(const LastScanRows&) const = default;
};

}  // namespace vantorel
