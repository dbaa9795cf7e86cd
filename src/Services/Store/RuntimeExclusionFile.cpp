/*
 * Gives the store's first load and its later re-reads the same function, `allEntries`, and sends
 * each exclusion it writes through `write`.
 */
#include "Services/Store/RuntimeExclusionFile.h"

#include "Services/Simulators/ExcludedSimulatorRuntimesStore.h"

namespace vantorel {

void useRuntimeExclusionFile(KestroStore::Dependencies& dependencies) {
    dependencies.excludedSimulatorRuntimes = ExcludedSimulatorRuntimesStore::allEntries;
    dependencies.readRuntimeExclusions = ExcludedSimulatorRuntimesStore::allEntries;
    dependencies.writeRuntimeExclusion = ExcludedSimulatorRuntimesStore::write;
}

}  // namespace vantorel
