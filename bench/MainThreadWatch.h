#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

#include <QObject>
#include <QTimer>

// Kept apart from the timing helpers, which the engine-only benchmarks use
// without Qt.
namespace vantorel::bench {

// The longest gap between the ticks of a 1 ms timer on the main thread: the
// longest stretch the main thread could not answer. On a thread CPU clock,
// the work it did in that stretch, apart from time a loaded machine kept it
// waiting.
class MainThreadWatch {
public:
    explicit MainThreadWatch(std::function<double()> clockMilliseconds = steadyMilliseconds)
        : clock_(std::move(clockMilliseconds)) {
        timer_.setInterval(1);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        last_ = clock_();
        longest_ = 0;
        timer_.start();
    }
    double stopMilliseconds() {
        tick();
        timer_.stop();
        return longest_;
    }

private:
    static double steadyMilliseconds() {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void tick() {
        const double now = clock_();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }
    std::function<double()> clock_;
    QTimer timer_;
    double last_ = 0;
    double longest_ = 0;
};

}  // namespace vantorel::bench
