#pragma once

#include <memory>

#include "Platform/RunningApps.h"
#include "support/FixedRunningApps.h"

namespace vantorel::fixtures {

// Installs a fixed list of running processes for one test and puts the
// previous list back afterwards.
class ScopedRunningApps {
public:
    explicit ScopedRunningApps(FixedRunningApps apps = FixedRunningApps()) : previous_(RunningApps::shared()) {
        RunningApps::setShared(std::make_shared<FixedRunningApps>(std::move(apps)));
    }
    ~ScopedRunningApps() { RunningApps::setShared(previous_); }
    ScopedRunningApps(const ScopedRunningApps&) = delete;
    ScopedRunningApps& operator=(const ScopedRunningApps&) = delete;

    void set(FixedRunningApps apps) { RunningApps::setShared(std::make_shared<FixedRunningApps>(std::move(apps))); }

private:
    std::shared_ptr<const RunningApps> previous_;
};

}  // namespace vantorel::fixtures
