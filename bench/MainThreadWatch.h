#pragma once

#include <algorithm>
#include <chrono>

#include <QObject>
#include <QTimer>

// Kept apart from the timing helpers, which the engine-only benchmarks use
// without Qt.
namespace vantorel::bench {

// The longest gap between the ticks of a 1 ms timer on the main thread: the
// longest stretch the main thread could not answer.
class MainThreadWatch {
public:
    MainThreadWatch() {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        last_ = std::chrono::steady_clock::now();
        longest_ = 0;
        timer_.start();
    }
    double stopMilliseconds() {
        tick();
        timer_.stop();
        return longest_;
    }

private:
    void tick() {
        const auto now = std::chrono::steady_clock::now();
        longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
        last_ = now;
    }
    QTimer timer_;
    std::chrono::steady_clock::time_point last_;
    double longest_ = 0;
};

}  // namespace vantorel::bench
