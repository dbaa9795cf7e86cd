#pragma once

#include <chrono>
#include <memory>

#include "App/Launch/LaunchContext.h"
#include "App/Shell/AppBootstrapper.h"
#include "App/Shell/KestroApp.h"
#include "App/Shell/KestroUpdater.h"
#include "App/Shell/StartupPreferenceStore.h"
#include "App/Shell/WindowServices.h"
#include "Platform/UserDefaults.h"
#include "Services/Store/KestroStore.h"

namespace vantorel::fixtures {

class NoLoginItem final : public LoginItemControlling {
public:
    bool isRegistered() const override { return false; }
    bool isRegisteredOrAwaitingApproval() const override { return false; }
    bool registerItem() override { return false; }
    void unregisterItem() override {}
};

// What the application object of a window test is built from: in-memory
// defaults, stand-in services, the windows of this process, and neither
// quitting, appearance nor Dock changes done for real. A test changes what
// it needs in `parts(...)` before building the application from it.
class ShellAppFixture {
public:
    KestroApp::Parts parts(KestroStore& store) {
        KestroApp::Parts parts;
        parts.store = &store;
        parts.defaults = defaults;
        parts.services = ShellServices::standIns(defaults);
        parts.startupPreferences = [this]() -> StartupPreferenceStore& {
            if (!startup)
                startup =
                    std::make_unique<StartupPreferenceStore>(defaults, std::make_shared<NoLoginItem>(), [](bool) {});
            return *startup;
        };
        parts.updater = KestroUpdater::live();
        parts.windows = &windows;
        parts.quitter = &quitter;
        parts.bootstrapper = &bootstrapper;
        parts.launchContext = &launchContext;
        parts.applyDockPolicy = [](bool) {};
        parts.applyAppearance = [](const QString&) {};
        parts.environment = TestHost::processEnvironment();
        parts.now = [] { return std::chrono::system_clock::now(); };
        parts.exit = [] {};
        return parts;
    }

    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    std::unique_ptr<StartupPreferenceStore> startup;
    QtWindowSystem windows{[] {}};
    WindowCloseQuitter quitter{windows, [] { return false; }};
    AppBootstrapper bootstrapper{TestHost::processEnvironment(), [] { return AppBootstrapper::Wiring{}; }};
    LaunchContext launchContext;
};

}  // namespace vantorel::fixtures
