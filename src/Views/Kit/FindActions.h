#pragma once

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <vector>

class QQmlEngine;
class QJSEngine;
class QQuickItem;

namespace vantorel::kit {

// The Find command's reach into each window. A search field publishes its
// find action for the window that shows it; the application's Find command
// (Ctrl+F) asks for the action of the window it acts on:
//
//   FindActions::shared().isAvailable(window)  enable the command or not
//   FindActions::shared().perform(window)      focus that window's field
//
// A window holds at most one action, the latest published; it goes when its
// publisher withdraws it or is destroyed, so the command is disabled on
// windows without a search field. Main thread only.
class FindActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Grows on every change, so bindings on isAvailable() re-evaluate.
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    static FindActions& shared();
    static FindActions* create(QQmlEngine*, QJSEngine*);

    // `perform` is a function without arguments; `publisher` owns the entry.
    Q_INVOKABLE void publish(QWindow* window, QObject* publisher, const QJSValue& perform);
    // Withdraws what `publisher` published; another publisher's entry stays.
    Q_INVOKABLE void withdraw(QObject* publisher);

    Q_INVOKABLE bool isAvailable(QWindow* window) const;
    // Runs the window's find action; false when it has none.
    Q_INVOKABLE bool perform(QWindow* window);

    int revision() const { return revision_; }

signals:
    void changed();

private:
    FindActions() = default;
    struct Entry {
        QPointer<QWindow> window;
        QPointer<QObject> publisher;
        QJSValue perform;
    };
    Entry* entry(QWindow* window);
    void prune();
    void forget();
    void bump();

    std::vector<Entry> entries_;
    int revision_ = 0;
};

// Ends editing when the user presses the left button anywhere in the window
// but on the text editor itself: while `active`, an event filter on the
// editor's window emits `outsidePress` and lets the press go on unchanged.
// The filter is removed when `active` turns false, when the editor moves to
// another window and when this object goes, so none outlives its field.
class OutsideClickMonitor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit OutsideClickMonitor(QObject* parent = nullptr);
    ~OutsideClickMonitor() override;

    QQuickItem* editor() const;
    void setEditor(QQuickItem* editor);
    bool active() const { return active_; }
    void setActive(bool active);

    // Event filters installed by every monitor of the process right now.
    static int installedCount();

signals:
    void editorChanged();
    void activeChanged();
    void outsidePress();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();
    void remove();

    QPointer<QQuickItem> editor_;
    QPointer<QWindow> watchedWindow_;
    bool installed_ = false;
    bool active_ = false;
};

}  // namespace vantorel::kit
