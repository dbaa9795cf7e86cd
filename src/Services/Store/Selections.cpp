#include "Services/Store/Selections.h"

namespace vantorel {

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
