#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Services/SelfUninstall/State/SelfUninstaller.h"
#include "support/ManualTimers.h"

namespace vantorel::fixtures {

// A part that answers at once; it goes off when turned off unless it sticks.
class FakePart final : public SelfUninstallPartControl {
public:
    FakePart(SelfUninstallPart part, bool on, bool sticks = false) : part_(part), on_(on), sticks_(sticks) {}
    SelfUninstallPart part() const override { return part_; }
    QCoro::Task<bool> isOn(bool thorough) override {
        thoroughLooks += thorough ? 1 : 0;
        co_return on_;
    }
    QCoro::Task<> turnOff() override {
        ++turnOffs;
        if (duringTurnOff) duringTurnOff();
        if (!sticks_) on_ = false;
        co_return;
    }
    void setSticks(bool sticks) { sticks_ = sticks; }

    int turnOffs = 0;
    int thoroughLooks = 0;
    std::function<void()> duringTurnOff;

private:
    SelfUninstallPart part_;
    bool on_;
    bool sticks_;
};

// A mover that answers what the test set and records what it was asked.
class FakeMover final : public SelfUninstallFileMover {
public:
    QCoro::Task<SelfUninstallDataMove> moveData() override {
        calls.push_back("moveData");
        co_return dataMoves.empty() ? SelfUninstallDataMove::moved : next(dataMoves);
    }
    QCoro::Task<std::optional<SelfUninstallPolicy::Refusal>> appRefusal() override {
        calls.push_back("appRefusal");
        co_return refusal;
    }
    QCoro::Task<SelfUninstallAppMove> moveApp() override {
        calls.push_back("moveApp");
        co_return appMove;
    }
    QCoro::Task<bool> putDataBack() override {
        calls.push_back("putDataBack");
        co_return allDataBack;
    }

    std::vector<SelfUninstallDataMove> dataMoves;  // one per call, in order
    std::optional<SelfUninstallPolicy::Refusal> refusal;
    SelfUninstallAppMove appMove = SelfUninstallAppMove::moved();
    bool allDataBack = true;
    std::vector<std::string> calls;

private:
    static SelfUninstallDataMove next(std::vector<SelfUninstallDataMove>& queue) {
        auto front = queue.front();
        if (queue.size() > 1) queue.erase(queue.begin());
        return front;
    }
};

// Advances the timers in steps of `step` until none is armed; the time that took.
inline std::chrono::milliseconds runDown(ManualTimers& timers, std::chrono::milliseconds step) {
    std::chrono::milliseconds waited{0};
    while (timers.liveCount() > 0) {
        timers.advance(step);
        waited += step;
    }
    return waited;
}

}  // namespace vantorel::fixtures
