#pragma once

#include <QCoreApplication>
#include <chrono>
#include <functional>

namespace vantorel::fixtures {

// Delivers the main thread's events until `done` holds, for results that a
// background thread posts back; false when it did not hold within 20
// seconds (a hang, not a slow machine).
inline bool pumpEventsUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace vantorel::fixtures
