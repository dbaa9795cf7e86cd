/*
 * Answers questions about saved rows and empties them one section at a time, with a single switch
 * pairing each section with its list, so the emptiness test, the clearing and the date search
 * agree on which list is meant.
 */
#include "Models/LastScanRows.h"

namespace vantorel {

namespace {

// Calls `body` with the one list of the section.
template <typename Rows, typename Body>
decltype(auto) withList(Rows& rows, LastScanSection section, Body body) {
    switch (section) {
    case LastScanSection::appCaches:
        return body(rows.cacheItems);
    case LastScanSection::devTools:
        return body(rows.devTools);
    case LastScanSection::simulators:
        return body(rows.simulatorDevices);
    case LastScanSection::runtimes:
        return body(rows.simulatorRuntimes);
    case LastScanSection::projects:
        return body(rows.projectGroups);
    case LastScanSection::apps:
        return body(rows.installedApps);
    case LastScanSection::leftovers:
        break;
    }
    // Leftovers leave the switch to return here, so every path returns a value; `body` must return
    // the same type for every list, as the return type is deduced.
    return body(rows.orphanLeftovers);
}

}  // namespace

bool LastScanRows::isEmpty(LastScanSection section) const {
    return withList(*this, section, [](const auto& list) { return list.empty(); });
}

void LastScanRows::clear(LastScanSection section) {
    withList(*this, section, [](auto& list) { list.clear(); });
    savedAt.erase(section);
}

std::optional<Date> LastScanRows::oldestSavedAt(const std::vector<LastScanSection>& showing) const {
    std::optional<Date> oldest;
    for (auto section : showing) {
        if (isEmpty(section)) continue;
        const auto found = savedAt.find(section);
        // Rows without a save date are passed over, so the answer can be none although rows are
        // showing.
        if (found == savedAt.end()) continue;
        if (!oldest || found->second < *oldest) oldest = found->second;
    }
    return oldest;
}

}  // namespace vantorel
