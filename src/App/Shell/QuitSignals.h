#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace vantorel {

// Turns the signals that ask a process to end (the session logging out,
// `kill`, Ctrl+C in a terminal) into `quitRequested` on the main thread, so
// the application ends through its event loop: what it was still writing
// lands, and its quit handlers run, instead of dying where it stood.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested(int signal);

private:
    void readSignals();

    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vantorel
