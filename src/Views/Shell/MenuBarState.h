#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class QQuickItem;

namespace vantorel::shell {

// Brings the window's menu bar back to rest after one of its menus closed.
// Qt's menu bar stays in its open-menus mode, its title highlighted, when a
// menu closes by Escape under the pointer; the next click on that title
// then "closes" the menu already gone and nothing opens.
class MenuBarState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static MenuBarState* create(QQmlEngine*, QJSEngine*) { return new MenuBarState; }

    // Whether the bar shows a highlighted title with none of its menus open.
    Q_INVOKABLE static bool isStuck(QQuickItem* menuBar);
    // When stuck, leaves the open-menus mode and takes the highlight off,
    // as the bar's own Up and Escape keys do.
    Q_INVOKABLE static void settle(QQuickItem* menuBar);
};

}  // namespace vantorel::shell
