#pragma once

#include <functional>

#include <QList>
#include <QString>

class QWindow;

namespace vantorel {

// Which of the application's windows is the main window: one with a title
// bar, not a popup, whose object name begins "kestro.main-". The menu-bar
// panel and other windows never are.
namespace MainWindowLocator {

bool isAppWindow(const QWindow& window);
// The first main window of the list, in list order.
QWindow* appWindow(const QList<QWindow*>& windows);
// Brings the main window back from the task bar and forward; without one
// only activates the application.
void revealAppWindow();

}  // namespace MainWindowLocator

// The one way every entry point brings the main window forward, opening a
// new one when none exists.
namespace AppWindowPresenter {

// Opens a window of the given group; the last registration wins.
using OpenWindowAction = std::function<void(const QString& group)>;
void registerOpenWindowAction(OpenWindowAction action);
bool needsNewWindow(const QList<QWindow*>& windows);
void reveal();

// What activating the application without a window does. This desktop has
// no such request, so it does nothing unless replaced.
std::function<void()>& activateApplication();

inline constexpr const char* mainWindowGroup = "kestro.main";

}  // namespace AppWindowPresenter

}  // namespace vantorel
