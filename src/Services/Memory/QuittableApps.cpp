/*
 * Filters the user's processes down to quittable apps, makes their names fit for display and sorts
 * them.
 */
#include "Services/Memory/QuittableApps.h"

#include <algorithm>

#include "Utilities/TextFiles.h"

namespace vantorel::QuittableApps {

std::string App::shownName() const {
    return name.value_or("Application");
}

std::vector<App> list(const std::vector<ProcessTable::Entry>& processes, const Session& session) {
    std::vector<App> apps;
    for (const auto& process : processes) {
        // A session without a file manager leaves nobody out here, because no pid equals an empty
        // optional.
        if (process.pid == session.self || process.pid == session.fileManager) continue;
        if (!session.applicationOwners.contains(process.pid) && !ProcessTable::bundlePath(process)) continue;
        auto name = ProcessTable::displayName(process);
        // Repaired before the sort, so the order follows the text that is shown.
        if (name) name = withInvalidUtf8Replaced(*name);
        apps.push_back({process.pid, std::move(name)});
    }
    std::stable_sort(apps.begin(), apps.end(),
                     [](const App& a, const App& b) { return a.name.value_or("") < b.name.value_or(""); });
    return apps;
}

}  // namespace vantorel::QuittableApps
