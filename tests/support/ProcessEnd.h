#pragma once

#include <QProcess>

#include <chrono>

namespace vantorel::fixtures {

// Waits up to `patience` for `process` to end and answers whether it has,
// by its state. Qt's own wait answers false for a process it has already
// seen end (while an event loop ran, say), which a fast one has.
inline bool hasEnded(QProcess& process, std::chrono::milliseconds patience) {
    if (process.state() != QProcess::NotRunning) process.waitForFinished(static_cast<int>(patience.count()));
    return process.state() == QProcess::NotRunning;
}

}  // namespace vantorel::fixtures
