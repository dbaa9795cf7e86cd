#include "MenuBarState.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace vantorel::shell {

namespace {

QObject* menuBarEntry(QQuickItem* menuBar, int index) {
    QQuickItem* entry = nullptr;
    QMetaObject::invokeMethod(menuBar, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, index));
    return entry;
}

}  // namespace

bool MenuBarState::isStuck(QQuickItem* menuBar) {
    if (!menuBar) return false;
    bool highlighted = false;
    const int count = menuBar->property("count").toInt();
    for (int index = 0; index < count; ++index) {
        QObject* entry = menuBarEntry(menuBar, index);
        if (!entry) continue;
        auto* menu = qvariant_cast<QObject*>(entry->property("menu"));
        // Moving from one menu to the next closes one and opens the other.
        if (menu && menu->property("opened").toBool()) return false;
        highlighted = highlighted || entry->property("highlighted").toBool();
    }
    return highlighted;
}

void MenuBarState::settle(QQuickItem* menuBar) {
    if (!isStuck(menuBar)) return;
    // The bar's Up key takes the keyboard focus to its title: it goes back
    // to where the closing menu left it.
    QQuickWindow* window = menuBar->window();
    QPointer<QQuickItem> focused = window ? window->activeFocusItem() : nullptr;
    for (const int key : {Qt::Key_Up, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(menuBar, &press);
    }
    if (focused) focused->forceActiveFocus(Qt::OtherFocusReason);
}

}  // namespace vantorel::shell
