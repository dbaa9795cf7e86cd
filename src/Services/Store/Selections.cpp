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
