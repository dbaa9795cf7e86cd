#include "Services/SelfUninstall/State/SelfUninstallQuitting.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include "Services/SelfUninstall/SelfUninstallFiles.h"
#include "Services/SelfUninstall/State/SelfUninstallParts.h"

namespace vantorel {

bool LiveSelfUninstallState::clearsDefaultsOnQuit() const {
    return SelfUninstallQuit::clearsDefaultsOnQuit();
}

void LiveSelfUninstallState::finishQuit() {
    SelfUninstallQuit::finishQuit();
}

namespace SelfUninstallQuitting {

namespace {

QCoro::Task<> waitForSheetThenQuit(Host host) {
    for (int poll = 0; poll < sheetPolls; ++poll)
        if (host.hasAttachedSheet()) co_await pauseFor(*host.timers, sheetPollInterval);
    host.terminate();
}

}  // namespace

Host Host::live() {
    return {
        .hasAttachedSheet =
            [] {
                if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
                // A sheet shown as a window of its own is a visible child
                // window of one of the application's windows.
                for (auto* window : QGuiApplication::topLevelWindows())
                    if (window->isVisible() && window->transientParent()) return true;
                return false;
            },
        .terminate = [] { QCoreApplication::quit(); },
        .timers = AppTimers::live(),
    };
}

void quitClosingSheet(std::function<void()> closing, Host host) {
    if (closing) closing();
    // Runs on by itself; nobody waits for the quit.
    waitForSheetThenQuit(std::move(host));
}

}  // namespace SelfUninstallQuitting

}  // namespace vantorel
