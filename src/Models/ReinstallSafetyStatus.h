#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Models/CautionRank.h"

namespace vantorel {

// Whether what a removal takes away can be restored by reinstalling it.
// Junk findings of the general scan are `notApplicable`.
enum class ReinstallSafetyStatus { reinstallable, missingLockfile, notApplicable };

// How much care removing a finding in this state asks, least first (see
// `moreCautious`): no reinstall question, reinstallable, a lockfile
// missing. An unnamed value asks the most.
constexpr int cautionRank(ReinstallSafetyStatus status) {
    switch (status) {
    case ReinstallSafetyStatus::notApplicable:
        return 0;
    case ReinstallSafetyStatus::reinstallable:
        return 1;
    case ReinstallSafetyStatus::missingLockfile:
        return 2;
    }
    return 2;
}

// The case names as text ("reinstallable", "missingLockfile", "notApplicable").
std::string_view rawValue(ReinstallSafetyStatus status);
std::optional<ReinstallSafetyStatus> reinstallSafetyStatusFromRawValue(std::string_view raw);

void to_json(nlohmann::json& json, ReinstallSafetyStatus status);
void from_json(const nlohmann::json& json, ReinstallSafetyStatus& status);

}  // namespace vantorel
