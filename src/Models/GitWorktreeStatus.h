#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Models/CautionRank.h"

namespace vantorel {

// State of the git working tree a finding's folders belong to. Junk
// findings of the general scan are `unknown`.
enum class GitWorktreeStatus { unknown, clean, dirty };

// How much care removing a finding in this state asks, least first (see
// `moreCautious`): a clean tree, one not known, a dirty one. An unnamed
// value asks the most.
constexpr int cautionRank(GitWorktreeStatus status) {
    switch (status) {
    case GitWorktreeStatus::clean:
        return 0;
    case GitWorktreeStatus::unknown:
        return 1;
    case GitWorktreeStatus::dirty:
        return 2;
    }
    return 2;
}

// The case names as text ("unknown", "clean", "dirty").
std::string_view rawValue(GitWorktreeStatus status);
std::optional<GitWorktreeStatus> gitWorktreeStatusFromRawValue(std::string_view raw);

void to_json(nlohmann::json& json, GitWorktreeStatus status);
void from_json(const nlohmann::json& json, GitWorktreeStatus& status);

}  // namespace vantorel
