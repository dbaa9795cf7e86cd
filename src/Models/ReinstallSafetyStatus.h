#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vantorel {

// Whether what a removal takes away can be restored by reinstalling it.
// Junk findings of the general scan are `notApplicable`.
enum class ReinstallSafetyStatus { reinstallable, missingLockfile, notApplicable };

// The case names as text ("reinstallable", "missingLockfile", "notApplicable").
std::string_view rawValue(ReinstallSafetyStatus status);
std::optional<ReinstallSafetyStatus> reinstallSafetyStatusFromRawValue(std::string_view raw);

void to_json(nlohmann::json& json, ReinstallSafetyStatus status);
void from_json(const nlohmann::json& json, ReinstallSafetyStatus& status);

}  // namespace vantorel
