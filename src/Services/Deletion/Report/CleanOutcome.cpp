#include "Services/Deletion/Report/CleanOutcome.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Models/RawValues.h"

namespace vantorel {
namespace {

constexpr RawValueTable<CleanupTrigger, 2> triggerTable{{{
    {CleanupTrigger::manual, "manual"},
    {CleanupTrigger::scheduled, "scheduled"},
}}};

}  // namespace

CleanOutcome resolveCleanOutcome(int removedCount, const std::vector<CleanFailureItem>& failedItems) {
    if (failedItems.empty()) return removedCount <= 0 ? CleanOutcome::nothingRemoved : CleanOutcome::cleaned;
    if (removedCount > 0) return CleanOutcome::partial;
    const bool anyRealFailure = std::any_of(failedItems.begin(), failedItems.end(), [](const auto& item) {
        return item.reason != CleanFailureReason::safetySkipped;
    });
    return anyRealFailure ? CleanOutcome::failed : CleanOutcome::allSkippedForSafety;
}

bool showsFigure(CleanOutcome outcome) {
    return outcome == CleanOutcome::cleaned || outcome == CleanOutcome::partial;
}

std::string_view rawValue(CleanupTrigger trigger) {
    return triggerTable.text(trigger);
}
std::optional<CleanupTrigger> cleanupTriggerFromRawValue(std::string_view raw) {
    return triggerTable.parse(raw);
}

void to_json(nlohmann::json& json, CleanupTrigger trigger) {
    triggerTable.encode(json, trigger);
}
void from_json(const nlohmann::json& json, CleanupTrigger& trigger) {
    triggerTable.decode(json, trigger, "CleanupTrigger");
}

}  // namespace vantorel
