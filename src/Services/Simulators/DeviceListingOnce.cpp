#include "Services/Simulators/DeviceListingOnce.h"

#include "Services/Simulators/Simctl.h"

namespace vantorel {

std::shared_ptr<DeviceListingOnce> DeviceListingOnce::live() {
    return std::make_shared<DeviceListingOnce>([] { return Simctl::run({"list", "devices", "-j"}, 30); });
}

std::optional<ProcessRunner::Output> DeviceListingOnce::output() {
    std::promise<std::optional<ProcessRunner::Output>> mine;
    std::shared_future<std::optional<ProcessRunner::Output>> listing;
    {
        std::lock_guard guard(lock_);
        if (listing_) {
            listing = *listing_;
        } else {
            listing_ = mine.get_future().share();
        }
    }
    // The tool runs outside the lock, so a second caller only waits.
    if (listing.valid()) return listing.get();
    std::optional<ProcessRunner::Output> answer;
    try {
        if (run_) answer = run_();
    } catch (...) {
        // No listing; the waiting callers must still get an answer.
    }
    mine.set_value(answer);
    return answer;
}

}  // namespace vantorel
