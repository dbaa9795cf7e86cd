#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace vantorel::kit {

// Opens a dropdown's option list in its own frameless window just below the
// trigger, kept inside the trigger's window, and closes it on what
// leaves the list behind: a press or scroll outside the list and the trigger,
// Escape (consumed), the application losing focus to another one, and the
// trigger's window losing focus, closing or the trigger going away. While
// open it follows the trigger's window when that window moves.
class DropdownPanelController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* panel READ panel WRITE setPanel NOTIFY panelChanged)
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)

public:
    explicit DropdownPanelController(QObject* parent = nullptr);
    ~DropdownPanelController() override;

    QQuickWindow* panel() const { return panel_; }
    void setPanel(QQuickWindow* panel);
    bool isVisible() const { return anchor_ != nullptr; }

    // Opens the list below `anchor`; nothing opens when the anchor is in no
    // window. Closes any list this controller had open first.
    Q_INVOKABLE void present(QQuickItem* anchor);
    // Places the open list again, after its size changed; nothing when closed.
    Q_INVOKABLE void update();
    // Closes the list; safe when nothing is open.
    Q_INVOKABLE void dismiss();

signals:
    void panelChanged();
    void isVisibleChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    bool isInsideAnchor(QObject* target, const QPointF& scenePosition) const;
    void startWatching(QQuickWindow* parent);
    void stopWatching();

    QPointer<QQuickWindow> panel_;
    QPointer<QQuickItem> anchor_;
    QPointer<QQuickWindow> parentWindow_;
    QList<QMetaObject::Connection> watches_;
};

}  // namespace vantorel::kit
