/*
 * Checks an item's own visibility together with its window's state, and keeps one window
 * connection per follower.
 */
#include "Views/Kit/OnScreen.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace vantorel::kit {

bool isOnScreen(const QQuickItem& item) {
    return item.isVisible() && item.window() && item.window()->visibility() != QWindow::Minimized;
}

void WindowVisibilityFollower::follow(QQuickWindow* window, QObject* context, std::function<void()> changed) {
    // Without this, a former window would go on running its callback; a null window only ends the
    // following.
    QObject::disconnect(connection_);
    if (window) connection_ = QObject::connect(window, &QWindow::visibilityChanged, context, std::move(changed));
}

}  // namespace vantorel::kit
