#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Services/Deletion/Report/CleanFailureItem.h"

namespace vantorel {

// How a finished cleanup turned out; the completion screens choose their
// header, figure and wording from it.
enum class CleanOutcome {
    cleaned,              // something removed, nothing failed
    partial,              // something removed, something failed
    failed,               // nothing removed, some failure other than a safety skip
    allSkippedForSafety,  // nothing removed, every failure a safety skip
    nothingRemoved,       // nothing removed, nothing failed
};

// `removedCount` counts items moved to the Trash and items removed directly;
// a negative count reads as 0.
CleanOutcome resolveCleanOutcome(int removedCount, const std::vector<CleanFailureItem>& failedItems);

// Only a cleanup that removed something shows the freed-space figure.
bool showsFigure(CleanOutcome outcome);

// Who started a cleanup; stored by the history and the ledger as its raw text.
enum class CleanupTrigger { manual, scheduled };

std::string_view rawValue(CleanupTrigger trigger);
std::optional<CleanupTrigger> cleanupTriggerFromRawValue(std::string_view raw);

void to_json(nlohmann::json& json, CleanupTrigger trigger);
void from_json(const nlohmann::json& json, CleanupTrigger& trigger);

}  // namespace vantorel
