#include "Services/Store/Selections.h"

namespace vantorel {

IDSet withIDsSelected(IDSet selected, const std::vector<std::string>& ids, bool isSelected, const IDSet& listed) {
    for (const auto& id : ids) {
        if (!isSelected)
            selected.erase(id);
        else if (listed.contains(id))
            selected.insert(id);
    }
    return selected;
}

void LargeFileSelection::changeIds(bool isSelected, std::span<const std::string_view> ids) {
    const Change change{isSelected, ids};
    announced_ = &change;
    // One buffer for every look-up: the set's keys are whole strings.
    std::string key;
    setIdsInPlace([&](IDSet& set) {
        for (const auto id : ids) {
            key.assign(id);
            const auto at = set.lower_bound(key);
            const bool present = at != set.end() && *at == key;
            if (isSelected && !present)
                set.emplace_hint(at, key);
            else if (!isSelected && present)
                set.erase(at);
        }
        // Published even when nothing changed, as an assignment would be.
        return true;
    });
    announced_ = nullptr;
}

void ScanSelection::removeAll() {
    setCacheIDs({});
    setDevToolIDs({});
    setSimulatorIDs({});
    setSimulatorRuntimeIDs({});
    setArtifactIDs({});
}

void LargeFileDuplicateIndex::reset() {
    setIndex(DuplicateIndex::empty());
    setIsChecking(false);
}

void LargeFileDuplicateIndex::beginChecking() {
    setIndex(DuplicateIndex::empty());
    setIsChecking(true);
}

void LargeFileDuplicateIndex::cancelChecking() {
    setIsChecking(false);
}

void LargeFileDuplicateIndex::finish(DuplicateIndex index) {
    setIndex(std::move(index));
    setIsChecking(false);
}

void LargeFileDuplicateIndex::removeFiles(const IDSet& ids) {
    if (ids.empty() || index().isEmpty()) return;
    setIndex(index().removing(ids));
}

}  // namespace vantorel
