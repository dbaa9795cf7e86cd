#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Platform/Clock.h"
#include "Services/History/CleanupLedger.h"
#include "Services/ShellServices/ShellServices.h"
#include "Utilities/TestHost.h"

namespace vantorel {

class KestroStore;
class MenuViewModel;
class UserDefaults;

// Connects the services to the shared objects, once per process, when the
// application has finished launching. Under a test host nothing is attached.
class AppBootstrapper {
public:
    // What the wiring connects; gathered only when the wiring runs, so a
    // test-host launch touches none of it.
    struct Wiring {
        KestroStore* store = nullptr;
        MenuViewModel* menuModel = nullptr;
        std::shared_ptr<UserDefaults> defaults;
        ShellServices services;
        std::function<void()> startWindowCloseQuitter;
        std::function<std::vector<CleanupHistoryEntry>()> historyEntries;
        std::function<void(CleanupLedgerLegacyRecord)> reconcileLedger;
        // Publishes the helper daemon's current service status.
        std::function<void()> publishHelperStatus;
        std::function<Date()> now;
    };

    AppBootstrapper(TestHost::Environment environment, std::function<Wiring()> makeWiring);

    // The application's wiring over AppEnvironment and the shared services.
    static AppBootstrapper& shared();

    static bool runsAtLaunch(const TestHost::Environment& environment) { return !TestHost::isActive(environment); }

    // Every call after the first returns at once, also when the first one
    // stopped early under a test host. The last-scan load, the schedule and
    // the helper reconciliation start on the next turn, after this returns.
    void bootstrapOnce();
    bool hasBootstrapped() const { return hasBootstrapped_; }

private:
    TestHost::Environment environment_;
    std::function<Wiring()> makeWiring_;
    bool hasBootstrapped_ = false;
};

}  // namespace vantorel
