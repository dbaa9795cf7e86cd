/*
 * Builds what the settings tab's view model needs over a temporary home, with fakes for the access
 * probe, the login item, the helper registration and the clock. SetUp gives the probe to the
 * store, then creates the preference stores; a test calls viewModel(), or services() to change one
 * first, and steers the fakes while the tab works. The probe is locked because a check may block
 * in it while the test goes on.
 */
#pragma once

#include <QObject>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "App/Launch/StartupPreferences.h"
#include "App/Shell/StartupPreferenceStore.h"
#include "Services/HelperClient/State/PrivilegedHelperPreferenceStore.h"
#include "Services/ScheduledCleaning/State/ScheduledCleaningPreferenceStore.h"
#include "Services/Store/StoreFixture.h"
#include "Views/Settings/SettingsViewModel.h"
#include "support/ManualClock.h"
#include "support/QmlHarness.h"

namespace vantorel::settings {

// A Full Disk Access probe that answers at once until the test holds it;
// held calls wait until it is released, as a slow probe would.
class HeldAccessProbe {
public:
    // Counts the call before waiting, so calls() shows that a held probe has been entered. The
    // wait gives up the lock meanwhile, and the answer is read afterwards, so a held call returns
    // what release() was given.
    bool operator()() {
        std::unique_lock lock(lock_);
        ++calls_;
        released_.wait(lock, [&] { return !held_; });
        return granted_;
    }
    void hold() {
        std::lock_guard lock(lock_);
        held_ = true;
    }
    // The answer and the end of the hold change under one lock, so a woken call can't read the old
    // answer. More than one call may be waiting, hence notify_all.
    void release(bool granted) {
        {
            std::lock_guard lock(lock_);
            granted_ = granted;
            held_ = false;
        }
        released_.notify_all();
    }
    void setGranted(bool granted) {
        std::lock_guard lock(lock_);
        granted_ = granted;
    }
    int calls() {
        std::lock_guard lock(lock_);
        return calls_;
    }

private:
    std::mutex lock_;
    std::condition_variable released_;
    bool held_ = false;
    bool granted_ = true;
    int calls_ = 0;
};

// A login item that records what the start-up store asks of it; one that
// refuses to go keeps its entry.
class RecordingLoginItem final : public LoginItemControlling {
public:
    bool registered = false;
    bool refusesRemoval = false;
    std::vector<std::string> calls;

    bool isRegistered() const override { return registered; }
    bool isRegisteredOrAwaitingApproval() const override { return registered; }
    bool registerItem() override {
        calls.push_back("register");
        registered = true;
        return true;
    }
    void unregisterItem() override {
        calls.push_back("unregister");
        if (!refusesRemoval) registered = false;
    }
};

// A helper registration whose status the test sets.
class SettableHelperManager final : public PrivilegedHelperManager {
public:
    HelperServiceStatus current = HelperServiceStatus::notRegistered;
    // The status a registration ends in: requiresApproval plays one that waits for approval,
    // notRegistered one that failed.
    HelperServiceStatus afterRegistering = HelperServiceStatus::enabled;
    std::vector<std::string> calls;
    std::function<void(bool)> unresponsiveObserver;

    HelperServiceStatus status() override { return current; }
    HelperServiceStatus registerDaemon() override {
        calls.push_back("register");
        current = afterRegistering;
        return current;
    }
    void unregisterDaemon() override {
        calls.push_back("unregister");
        current = HelperServiceStatus::notRegistered;
    }
    void openApprovalSettings() override { calls.push_back("openApprovalSettings"); }
    void observeUnresponsive(std::function<void(bool)> observer) override {
        unresponsiveObserver = std::move(observer);
    }
};

// The tab's view model over a store of a temporary home and the real
// preference stores, each over the same in-memory defaults.
class SettingsTest : public vantorel::testing::StoreTest {
protected:
    void SetUp() override {
        auto made = dependencies();
        // The lambda holds its own shared_ptr, so a check that is still running keeps the probe
        // alive.
        made.liveFullDiskAccessProbe = [probe = probe] { return (*probe)(); };
        store = makeStore(std::move(made));
        schedule = std::make_unique<ScheduledCleaningPreferenceStore>(defaults, clock);
        helper = std::make_unique<PrivilegedHelperPreferenceStore>(helperManager);
        startup = std::make_unique<StartupPreferenceStore>(defaults, loginItem,
                                                           [this](bool hide) { dockPolicy.push_back(hide); });
    }
    void TearDown() override {
        // Released first, because a held check would stay blocked and the wait below couldn't let
        // it finish.
        probe->release(true);
        // Let a check still under way finish against the store.
        fixtures::QmlHarness::process(50);
    }

    // The stores are lent as raw pointers and must outlive the view model. The struct is returned
    // by value, so a test can replace a field before it builds its own.
    SettingsViewModel::Services services() {
        SettingsViewModel::Services made;
        made.defaults = defaults;
        made.schedule = schedule.get();
        made.helper = helper.get();
        return made;
    }
    std::unique_ptr<SettingsViewModel> viewModel() {
        auto model = std::make_unique<SettingsViewModel>(services());
        model->setStore(store.get());
        model->setStartup(startup.get());
        return model;
    }

    std::shared_ptr<HeldAccessProbe> probe = std::make_shared<HeldAccessProbe>();
    std::shared_ptr<fixtures::ManualClock> clock = std::make_shared<fixtures::ManualClock>();
    std::shared_ptr<RecordingLoginItem> loginItem = std::make_shared<RecordingLoginItem>();
    std::shared_ptr<SettableHelperManager> helperManager = std::make_shared<SettableHelperManager>();
    // Filled by the callback given to startup, which is declared later and so destroyed first.
    std::vector<bool> dockPolicy;
    std::unique_ptr<KestroStore> store;
    std::unique_ptr<ScheduledCleaningPreferenceStore> schedule;
    std::unique_ptr<PrivilegedHelperPreferenceStore> helper;
    std::unique_ptr<StartupPreferenceStore> startup;
};

}  // namespace vantorel::settings
