#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "App/Launch/StartupPreferences.h"
#include "App/Shell/WindowServices.h"
#include "Platform/UserDefaults.h"
#include "Services/ShellServices/ShellServices.h"
#include "Services/Store/KestroStore.h"

namespace vantorel::testing {

// Windows the test lays out by hand; closes pass the quitter as the live
// window system's do, and deferred work waits until the test runs a turn.
class FakeWindowSystem final : public WindowSystem {
public:
    WindowCloseQuitter* quitter = nullptr;
    std::map<WindowId, WindowRules::WindowState> states;
    std::deque<std::function<void()>> nextTurn;
    int terminationRequests = 0;
    std::vector<WindowId> revealed;
    std::vector<WindowId> closed;

    WindowId addMainWindow(bool visible = true) {
        const WindowId id = states.size() + 1;
        states[id] = {.isMainWindow = true, .isVisible = visible};
        return id;
    }

    std::vector<WindowId> windows() const override {
        std::vector<WindowId> ids;
        for (const auto& [id, state] : states) ids.push_back(id);
        return ids;
    }
    WindowRules::WindowState state(WindowId window) const override { return states.at(window); }
    void close(WindowId window) override {
        if (quitter && !quitter->windowWillClose(window)) return;
        states[window].isVisible = false;
        states[window].isMinimized = false;
        closed.push_back(window);
    }
    void reveal(WindowId window) override {
        states[window].isVisible = true;
        revealed.push_back(window);
    }
    void requestTermination() override { ++terminationRequests; }
    void afterCurrentTurn(std::function<void()> work) override { nextTurn.push_back(std::move(work)); }
    void runTurn() {
        auto queued = std::exchange(nextTurn, {});
        for (auto& work : queued) work();
    }
};

// The shell's services, each call written to one shared log.
struct ServiceLog {
    std::vector<std::string> calls;
};

class LoggingMenuModel final : public MenuViewModel {
public:
    explicit LoggingMenuModel(std::shared_ptr<ServiceLog> log) : log_(std::move(log)) {}
    void attach(KestroStore& store, bool scansAtLaunch) override {
        log_->calls.push_back(scansAtLaunch ? "menu.attach(scans)" : "menu.attach(pending)");
        MenuViewModel::attach(store, scansAtLaunch);
    }
    void performCleanFromNotification() override { log_->calls.push_back("menu.cleanFromNotification"); }

private:
    std::shared_ptr<ServiceLog> log_;
};

ShellServices loggingServices(std::shared_ptr<ServiceLog> log, std::shared_ptr<UserDefaults> defaults);

// A store over in-memory defaults with this machine's scan sources; building
// it starts nothing.
std::unique_ptr<KestroStore> makeQuietStore(std::shared_ptr<UserDefaults> defaults);

// Runs queued events until `done` holds or a second has passed.
bool processUntil(const std::function<bool()>& done);

}  // namespace vantorel::testing

namespace vantorel::testing {

// A login item whose answers the test sets.
class FakeLoginItem final : public LoginItemControlling {
public:
    bool registered = false;
    bool awaitingApproval = false;
    bool registrationNeedsApproval = false;
    bool unregisterWorks = true;
    int registerCalls = 0;
    int unregisterCalls = 0;

    bool isRegistered() const override { return registered; }
    bool isRegisteredOrAwaitingApproval() const override { return registered || awaitingApproval; }
    bool registerItem() override {
        ++registerCalls;
        if (registrationNeedsApproval)
            awaitingApproval = true;
        else
            registered = true;
        return registered;
    }
    void unregisterItem() override {
        ++unregisterCalls;
        if (!unregisterWorks) return;
        registered = false;
        awaitingApproval = false;
    }
};

}  // namespace vantorel::testing
