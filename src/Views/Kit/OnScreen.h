#pragma once

#include <QMetaObject>

#include <functional>

class QObject;
class QQuickItem;
class QQuickWindow;

namespace vantorel::kit {

// Whether `item` can be seen: shown, in a window that is not minimized.
// What moves by the clock asks this, so that a minimized window neither
// draws nor wakes the main thread for frames nobody sees.
bool isOnScreen(const QQuickItem& item);

// Calls `changed` whenever the window it follows is minimized or brought
// back. An item follows its window again from its scene change.
class WindowVisibilityFollower {
public:
    void follow(QQuickWindow* window, QObject* context, std::function<void()> changed);

private:
    QMetaObject::Connection connection_;
};

}  // namespace vantorel::kit
