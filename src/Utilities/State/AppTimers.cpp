#include "Utilities/State/AppTimers.h"

#include <algorithm>

#include <QCoreApplication>
#include <QTimer>

namespace vantorel {

namespace {

// A Qt timer holds at most an int of milliseconds (about 24 days); longer
// waits, such as a monthly schedule's, run as a chain of shorter ones.
constexpr std::chrono::milliseconds longestStep{std::chrono::hours(24 * 20)};

void arm(AppTimerHandle handle, std::chrono::milliseconds remaining, std::function<void()> fire) {
    const auto step = std::min(remaining, longestStep);
    QTimer::singleShot(step, Qt::PreciseTimer, QCoreApplication::instance(),
                       [handle, rest = remaining - step, fire = std::move(fire)]() mutable {
                           if (handle->isCancelled()) return;
                           if (rest > std::chrono::milliseconds::zero())
                               arm(handle, rest, std::move(fire));
                           else
                               fire();
                       });
}

class QtTimers final : public AppTimers {
public:
    AppTimerHandle after(std::chrono::milliseconds delay, std::function<void()> fire) override {
        auto handle = std::make_shared<AppTimer>();
        arm(handle, std::max(delay, std::chrono::milliseconds::zero()), std::move(fire));
        return handle;
    }
};

}  // namespace

std::shared_ptr<AppTimers> AppTimers::live() {
    static const auto shared = std::make_shared<QtTimers>();
    return shared;
}

}  // namespace vantorel
