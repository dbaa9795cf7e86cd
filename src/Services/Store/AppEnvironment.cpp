#include "Services/Store/AppEnvironment.h"

#include "Platform/PlatformRoots.h"
#include "Services/Deletion/FileDeleter.h"
#include "Services/Store/KestroStore.h"
#include "Utilities/AppSupportFolder.h"

namespace vantorel {

KestroStore& AppEnvironment::store() {
    // Never deleted: the store lives as long as the process, and nothing
    // may run its teardown off the main thread at exit.
    static KestroStore* const shared = [] {
        KestroStore::Dependencies dependencies;
        dependencies.defaults = standardUserDefaults();
        dependencies.fileDeleter = std::make_shared<FileDeleter>(PlatformRoots::current().home);
        // The git status checker and the last-scan file store join here
        // once they exist; until then the store runs without them.
        return new KestroStore(std::move(dependencies));
    }();
    return *shared;
}

}  // namespace vantorel
