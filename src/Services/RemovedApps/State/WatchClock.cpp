/*
 * Backs the watch clock with the platform's monotonic seconds and Qt's one-shot timers, handed out
 * as one shared instance.
 */
#include "Services/RemovedApps/State/WatchClock.h"

#include <QTimer>

#include "Platform/Clock.h"

namespace vantorel {
namespace {

class LiveWatchClock final : public WatchClock {
public:
    Duration now() const override {
        return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(monotonicSeconds()));
    }
    void after(Duration delay, QObject* context, std::function<void()> action) override {
        // Rounded up, so the wait is not cut short: 1.2 ms becomes 2 ms, where a plain cast would
        // give 1.
        const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay);
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, context, std::move(action));
    }
};

}  // namespace

std::shared_ptr<WatchClock> WatchClock::live() {
    static const auto clock = std::make_shared<LiveWatchClock>();
    return clock;
}

}  // namespace vantorel
