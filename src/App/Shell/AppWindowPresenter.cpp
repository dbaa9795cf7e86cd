/*
 * Finds the main window in a window list by its flags, type and object name, and brings it forward
 * or has a new one opened. reveal() looks for a standing main window first, then for the
 * registered open action, and falls back to plain activation. The action and the activation hook
 * live in function-local statics shared by all callers.
 */
#include "App/Shell/AppWindowPresenter.h"

#include <QGuiApplication>
#include <QWindow>

#include "App/Shell/WindowServices.h"

namespace vantorel {

namespace {

AppWindowPresenter::OpenWindowAction& openWindowAction() {
    static AppWindowPresenter::OpenWindowAction action;
    return action;
}

// Types are compared whole because Qt's values share bits: Qt::Popup includes the bit of
// Qt::Window, so a mask test would reject plain windows too.
bool isPopupKind(Qt::WindowType type) {
    return type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Drawer ||
           type == Qt::Sheet || type == Qt::Desktop || type == Qt::SubWindow || type == Qt::ForeignWindow;
}

}  // namespace

bool MainWindowLocator::isAppWindow(const QWindow& window) {
    if (window.flags().testFlag(Qt::FramelessWindowHint)) return false;
    if (isPopupKind(window.type())) return false;
    return window.objectName().startsWith(QLatin1String(mainWindowPrefix));
}

QWindow* MainWindowLocator::appWindow(const QList<QWindow*>& windows) {
    for (auto* window : windows)
        if (window && isAppWindow(*window)) return window;
    return nullptr;
}

void MainWindowLocator::revealAppWindow() {
    if (auto* window = appWindow(QGuiApplication::topLevelWindows()))
        revealWindow(*window);
    else
        AppWindowPresenter::activateApplication()();
}

std::function<void()>& AppWindowPresenter::activateApplication() {
    static std::function<void()> activate = [] {};
    return activate;
}

// Registering an empty action clears the earlier one, since reveal() tests the stored function
// before calling it.
void AppWindowPresenter::registerOpenWindowAction(OpenWindowAction action) {
    openWindowAction() = std::move(action);
}

bool AppWindowPresenter::needsNewWindow(const QList<QWindow*>& windows) {
    return MainWindowLocator::appWindow(windows) == nullptr;
}

void AppWindowPresenter::reveal() {
    if (MainWindowLocator::appWindow(QGuiApplication::topLevelWindows())) {
        MainWindowLocator::revealAppWindow();
    } else if (const auto& open = openWindowAction()) {
        open(QString::fromLatin1(mainWindowGroup));
        // The new window exists only once the UI has built it.
        onNextRunloopTurn([] { MainWindowLocator::revealAppWindow(); });
    } else {
        activateApplication()();
    }
}

}  // namespace vantorel
