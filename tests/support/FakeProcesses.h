#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/RunningApps.h"
#include "Services/DevPolicies/ProcessWorkingDirectories.h"
#include "support/FixedRunningApps.h"
#include "support/FixedWorkingDirectories.h"

namespace vantorel::fixtures {

// A fixed process table for one test: each process's executable (through
// RunningApps) and working directory (through ProcessWorkingDirectories).
// `unreadable()` stands for a table that cannot be read at all. The live
// table comes back when it goes.
class FakeProcesses {
public:
    struct Process {
        int32_t pid;
        std::string executable;
        std::string workingDirectory;
        std::optional<std::string> bundleIdentifier = std::nullopt;
    };

    explicit FakeProcesses(const std::vector<Process>& processes = {}) : previousApps_(RunningApps::shared()) {
        set(processes);
    }
    ~FakeProcesses() {
        RunningApps::setShared(previousApps_);
        ProcessWorkingDirectories::setShared(nullptr);
    }
    FakeProcesses(const FakeProcesses&) = delete;
    FakeProcesses& operator=(const FakeProcesses&) = delete;

    void set(const std::vector<Process>& processes) {
        std::vector<RunningProcess> running;
        std::map<int32_t, std::string> directories;
        for (const auto& process : processes) {
            running.push_back(FixedRunningApps::process(process.pid, process.executable, process.bundleIdentifier));
            directories.emplace(process.pid, process.workingDirectory);
        }
        RunningApps::setShared(std::make_shared<FixedRunningApps>(std::move(running)));
        ProcessWorkingDirectories::setShared(
            std::make_shared<ProcessWorkingDirectories::FixedTable>(std::move(directories)));
    }
    void unreadable() {
        RunningApps::setShared(std::make_shared<FixedRunningApps>());
        ProcessWorkingDirectories::setShared(std::make_shared<ProcessWorkingDirectories::FixedTable>(std::nullopt));
    }

private:
    std::shared_ptr<const RunningApps> previousApps_;
};

}  // namespace vantorel::fixtures
