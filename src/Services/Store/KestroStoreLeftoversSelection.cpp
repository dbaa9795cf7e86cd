#include <algorithm>
#include <limits>
#include <unordered_map>

#include "Services/Store/KestroStoreLeftoversSelection.h"

// The selection of leftovers of apps that are gone, as the page header counts
// it: a tick changes the count and size by that one leftover, so a header
// redrawn after each click makes no pass over twenty thousand rows.
namespace vantorel {

KestroStore::OrphanSelectionTotals& KestroStore::orphanSelectionTotals() const {
    if (!orphanSelectionTotals_) {
        orphanSelectionTotals_ = std::make_shared<OrphanSelectionTotals>();
        auto& byID = orphanSelectionTotals_->byID;
        byID.reserve(orphanLeftovers().size());
        for (const auto& item : orphanLeftovers()) {
            auto& entry = byID[item.id()];
            entry.count += 1;
            entry.bytes += std::max<int64_t>(item.sizeBytes, 0);
        }
    }
    auto& totals = *orphanSelectionTotals_;
    if (!totals.counted) {
        totals.count = 0;
        totals.bytes = 0;
        for (const auto& id : orphanSelectedIDs()) {
            const auto found = totals.byID.find(id);
            if (found == totals.byID.end()) continue;
            totals.count += found->second.count;
            totals.bytes += found->second.bytes;
        }
        totals.counted = true;
    }
    return totals;
}

void KestroStore::didAssign(orphanSelectedIDsProperty, const IDSet&) {
    // The change has been heard: the next one is a whole new selection
    // unless it says otherwise.
    if (orphanSelectionTotals_) orphanSelectionTotals_->keepsTotals = false;
}

int KestroStore::selectedOrphanCount() const {
    return orphanSelectionTotals().count;
}

qint64 KestroStore::selectedOrphanBytes() const {
    const auto bytes = orphanSelectionTotals().bytes;
    constexpr auto largest = std::numeric_limits<qint64>::max();
    return bytes > largest ? largest : static_cast<qint64>(bytes);
}

void KestroStore::setOrphanSelected(const std::string& id, bool selected) {
    auto& totals = orphanSelectionTotals();
    const auto found = totals.byID.find(id);
    // Only listed leftovers can be ticked; anything can be unticked.
    if (selected && found == totals.byID.end()) return;
    setOrphanSelectedIDsInPlace([&](IDSet& ids) {
        const bool changed = selected ? ids.insert(id).second : ids.erase(id) > 0;
        if (changed && found != totals.byID.end()) {
            const int sign = selected ? 1 : -1;
            totals.count += sign * found->second.count;
            totals.bytes += sign * found->second.bytes;
        }
        // Those who hear of the change read the totals as they now stand.
        totals.keepsTotals = changed;
        return changed;
    });
}

void KestroStore::toggleOrphanSelected(const std::string& id) {
    setOrphanSelected(id, !orphanSelectedIDs().contains(id));
}

}  // namespace vantorel
