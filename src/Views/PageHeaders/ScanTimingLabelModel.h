#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "Platform/Clock.h"
#include "ScanTiming.h"

namespace vantorel::PageHeaders {

// The scan timing label: counts a running scan up ("1:05 elapsed") or,
// after a complete scan of the same step, down ("About 1:30 left"), and
// shows "100% complete" once the step holds this run's results. A new
// `identity` is a new label: the durations of one step never time another.
class ScanTimingLabelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString identity READ identity WRITE setIdentity NOTIFY inputsChanged)
    Q_PROPERTY(bool isScanning READ isScanning WRITE setIsScanning NOTIFY inputsChanged)
    Q_PROPERTY(bool isComplete READ isComplete WRITE setIsComplete NOTIFY inputsChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool showsCompletion READ showsCompletion NOTIFY textChanged)

public:
    explicit ScanTimingLabelModel(QObject* parent = nullptr);

    void setClock(std::shared_ptr<const Clock> clock) { clock_ = std::move(clock); }

    QString identity() const { return identity_; }
    void setIdentity(const QString& identity);
    bool isScanning() const { return isScanning_; }
    void setIsScanning(bool scanning);
    bool isComplete() const { return isComplete_; }
    void setIsComplete(bool complete);

    // Empty when the label shows nothing.
    QString text() const;
    bool showsCompletion() const { return timing_.showsCompletion(isScanning_, isComplete_); }
    const ScanTiming& timing() const { return timing_; }

    // All three inputs at once, as one redraw of the header gives them: a
    // scan that ends complete is judged with the completion of that redraw.
    Q_INVOKABLE void update(const QString& identity, bool isScanning, bool isComplete);
    // The label came on screen; a scan running now counts from here.
    Q_INVOKABLE void appear();
    // One tick of the once-a-second refresh.
    Q_INVOKABLE void tick() { emit textChanged(); }

signals:
    void inputsChanged();
    void textChanged();

private:
    void followTicking();

    std::shared_ptr<const Clock> clock_;
    QString identity_;
    bool isScanning_ = false;
    bool isComplete_ = false;
    bool hasAppeared_ = false;
    ScanTiming timing_;
    QTimer ticks_;
};

}  // namespace vantorel::PageHeaders
