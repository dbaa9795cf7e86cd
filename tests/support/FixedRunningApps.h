#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/RunningApps.h"

namespace vantorel {

// A fixed set of processes that tests install in place of the live list. A
// process number probes as existing when it is listed.
class FixedRunningApps final : public RunningApps {
public:
    explicit FixedRunningApps(std::vector<RunningProcess> processes = {}, std::set<int32_t> notPermitted = {})
        : processes_(std::move(processes)), notPermitted_(std::move(notPermitted)) {}

    std::vector<RunningProcess> processes() const override { return processes_; }

    std::optional<std::string> executablePath(int32_t pid) const override {
        for (const auto& process : processes_)
            if (process.pid == pid) return process.executablePath;
        return std::nullopt;
    }

    ProcessProbe probe(int32_t pid) const override {
        if (notPermitted_.contains(pid)) return ProcessProbe::notPermitted;
        for (const auto& process : processes_)
            if (process.pid == pid) return ProcessProbe::exists;
        return ProcessProbe::absent;
    }

    // A process record for an executable path, with its bundle path taken
    // from the path and the given identifier.
    static RunningProcess process(int32_t pid, const std::string& executablePath,
                                  std::optional<std::string> bundleIdentifier = std::nullopt) {
        return RunningProcess{pid, executablePath, enclosingAppBundle(executablePath), std::move(bundleIdentifier)};
    }

private:
    std::vector<RunningProcess> processes_;
    std::set<int32_t> notPermitted_;
};

}  // namespace vantorel
