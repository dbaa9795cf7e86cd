#include "Services/Store/AppEnvironment.h"

#include "Platform/PlatformRoots.h"
#include "Services/Deletion/FileDeleter.h"
#include "Services/DiskSummary/State/DiskSummaryStore.h"
#include "Services/HelperClient/State/PrivilegedHelperPreferenceStore.h"
#include "Services/ShellServices/ShellServices.h"
#include "Services/Store/KestroStore.h"
#include "Services/Store/LiveGitStatusService.h"
#include "Services/TrashStore/State/TrashStore.h"
#include "Utilities/AppSupportFolder.h"

namespace vantorel {

namespace {

// Everything the live store is built with and wired to, in one place.
KestroStore* makeLiveStore() {
    KestroStore::Dependencies dependencies;
    dependencies.defaults = standardUserDefaults();
    dependencies.fileDeleter = std::make_shared<FileDeleter>(PlatformRoots::current().home);
    dependencies.gitChecker = std::make_shared<LiveGitStatusService>();
    // The last-scan file store joins here once it exists; until then the
    // store runs without it.
    auto* store = new KestroStore(std::move(dependencies));
    store->helperIsEnabled = [] { return PrivilegedHelperPreferenceStore::shared().isEnabled(); };
    store->enableHelper = [] { PrivilegedHelperPreferenceStore::shared().setEnabled(true); };
    return store;
}

}  // namespace

// Never deleted: these live as long as the process, and nothing may run
// their teardown off the main thread at exit.

KestroStore& AppEnvironment::store() {
    static KestroStore* const shared = makeLiveStore();
    return *shared;
}

DiskSummaryStore& AppEnvironment::diskStore() {
    static DiskSummaryStore* const shared = new DiskSummaryStore();
    return *shared;
}

TrashStore& AppEnvironment::trashStore() {
    return TrashStore::shared();
}

MenuViewModel& AppEnvironment::menuModel() {
    static MenuViewModel* const shared = new MenuViewModel();
    return *shared;
}

}  // namespace vantorel
