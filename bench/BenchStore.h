#pragma once

#include <memory>

#include "Platform/UserDefaults.h"
#include "Services/Junk/ScanSources.h"
#include "Services/Store/KestroStore.h"

namespace vantorel::bench {

// A store's inputs for a benchmark: defaults in memory and full access, so
// nothing of the machine's own settings or permissions colours the figures.
inline KestroStore::Dependencies storeDependencies() {
    KestroStore::Dependencies dependencies;
    dependencies.defaults = std::make_shared<InMemoryUserDefaults>();
    dependencies.liveFullDiskAccessProbe = [] { return true; };
    auto sources = ScanSources::live();
    sources.fullDiskAccess = [] { return true; };
    dependencies.scanSources = sources;
    return dependencies;
}

}  // namespace vantorel::bench
