#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "Services/RemovedApps/Monitor/WatcherHealth.h"

namespace vantorel {
class RemovedAppReviewMonitor;
}

namespace vantorel::window {

// What the sidebar's watcher notice shows: the removed-app monitor's
// watcher health and restart as plain values, the texts for them, and the
// two actions. Without a monitor the values are set directly (tests and
// previews give any health).
class WatcherNoticeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The shared removed-app monitor, handed over untyped by the shell.
    Q_PROPERTY(QObject* monitor READ monitor WRITE setMonitor NOTIFY monitorChanged)
    // The health's case name: "off", "checking", "running", "needsApproval",
    // "notRunning" or "failedToStart".
    Q_PROPERTY(QString health READ health WRITE setHealth NOTIFY stateChanged)
    Q_PROPERTY(bool isRestarting READ isRestarting WRITE setIsRestarting NOTIFY stateChanged)
    Q_PROPERTY(bool showsCard READ showsCard NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(QString fixTitle READ fixTitle NOTIFY stateChanged)
    Q_PROPERTY(QString turnOffTitle READ turnOffTitle CONSTANT)
    Q_PROPERTY(QString turnOffHelp READ turnOffHelp CONSTANT)

public:
    explicit WatcherNoticeModel(QObject* parent = nullptr);

    QObject* monitor() const;
    void setMonitor(QObject* monitor);
    WatcherHealth healthValue() const { return health_; }
    QString health() const;
    void setHealth(const QString& health);
    void setHealthValue(WatcherHealth health);
    bool isRestarting() const { return isRestarting_; }
    void setIsRestarting(bool restarting);
    bool showsCard() const;
    QString title() const;
    QString message() const;
    // The fix button: "Restarting…" while a restart runs.
    QString fixTitle() const;
    QString turnOffTitle() const;
    QString turnOffHelp() const;

    Q_INVOKABLE void fix();
    Q_INVOKABLE void turnOff();

signals:
    void monitorChanged();
    void stateChanged();
    // What the buttons asked for, for hosts without a monitor.
    void fixRequested();
    void turnOffRequested();

private:
    void follow();

    QPointer<RemovedAppReviewMonitor> monitor_;
    WatcherHealth health_ = WatcherHealth::off;
    bool isRestarting_ = false;
};

}  // namespace vantorel::window
