#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vantorel {

// State of the git working tree a finding's folders belong to. Junk
// findings of the general scan are `unknown`.
enum class GitWorktreeStatus { unknown, clean, dirty };

// The case names as text ("unknown", "clean", "dirty").
std::string_view rawValue(GitWorktreeStatus status);
std::optional<GitWorktreeStatus> gitWorktreeStatusFromRawValue(std::string_view raw);

void to_json(nlohmann::json& json, GitWorktreeStatus status);
void from_json(const nlohmann::json& json, GitWorktreeStatus& status);

}  // namespace vantorel
