#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

#include "Utilities/ProcessRunner.h"

namespace vantorel {

// The simulator tool's device listing (`simctl list devices -j`), run at most
// once per developer scan: the device and runtime children of one scan both
// need it, and every caller gets the answer of the same single run, an
// absent one included. Nothing runs before the first `output()`.
class DeviceListingOnce {
public:
    using Run = std::function<std::optional<ProcessRunner::Output>()>;

    explicit DeviceListingOnce(Run run) : run_(std::move(run)) {}
    DeviceListingOnce(const DeviceListingOnce&) = delete;
    DeviceListingOnce& operator=(const DeviceListingOnce&) = delete;

    // The listing through the simulator tool, with its 30-second time-out.
    static std::shared_ptr<DeviceListingOnce> live();

    // The first caller runs the tool; later callers wait for its answer.
    std::optional<ProcessRunner::Output> output();

private:
    Run run_;
    std::mutex lock_;
    std::optional<std::shared_future<std::optional<ProcessRunner::Output>>> listing_;
};

}  // namespace vantorel
