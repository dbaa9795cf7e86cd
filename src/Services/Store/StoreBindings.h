#pragma once

#include <memory>

#include "Services/EntryPoints/State/IntentStore.h"
#include "Services/MenuBar/State/MenuStore.h"
#include "Services/Notifications/State/AppNotifications.h"
#include "Services/ScheduledCleaning/State/ScheduleRegistrar.h"
#include "Services/Store/CleaningServices.h"

// The central store as the menu bar, the schedule, the scheduled
// cleanup's notices and the requests from outside the window see it. Each holds the store weakly.
namespace vantorel {

class KestroStore;

std::shared_ptr<MenuStore> menuStoreOver(KestroStore& store);
std::shared_ptr<IntentStore> intentStoreOver(KestroStore& store);
ScheduleRegistrar::StoreAccess scheduleAccessOver(KestroStore& store);
// Posts the scheduled cleanup's notices; each runs on its own.
std::shared_ptr<ScheduledCleanupNotifier> scheduledCleanupNotifierOver(
    std::shared_ptr<ScheduledCleanupNotices> notices);

}  // namespace vantorel
