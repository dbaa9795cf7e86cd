#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Services/DevPolicies/ProcessWorkingDirectories.h"

namespace vantorel::ProcessWorkingDirectories {

// Process number to working directory, installed by tests in place of the
// live table; `std::nullopt` as a whole stands for a process list that
// cannot be read.
class FixedTable final : public Table {
public:
    explicit FixedTable(std::optional<std::map<int32_t, std::string>> directories)
        : directories_(std::move(directories)) {}

    std::optional<std::vector<int32_t>> processIDs() const override {
        if (!directories_) return std::nullopt;
        std::vector<int32_t> pids;
        for (const auto& [pid, _] : *directories_) pids.push_back(pid);
        return pids;
    }

    std::optional<std::string> workingDirectory(int32_t pid) const override {
        if (!directories_) return std::nullopt;
        const auto found = directories_->find(pid);
        if (found == directories_->end()) return std::nullopt;
        return found->second;
    }

private:
    std::optional<std::map<int32_t, std::string>> directories_;
};

}  // namespace vantorel::ProcessWorkingDirectories
