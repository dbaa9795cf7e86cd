#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Models/SafetyInfo.h"

namespace vantorel {

// The first verdict of every junk folder a scan finds: the user's override
// of the path wins, then the explanation database, then the tier list; a
// folder none of them knows is "Not Sure".
namespace ExplanationResolver {

SafetyInfo initialSafetyForCacheFolder(std::string_view folderName, std::string friendlyHeadline,
                                       const std::optional<std::filesystem::path>& path = std::nullopt);
// The same for a path given in its standardized form (`standardizedPath`):
// a scan has it at hand, and every rule keys the path by that form.
SafetyInfo initialSafetyForStandardizedPath(std::string_view folderName, std::string friendlyHeadline,
                                            const std::string& standardized);

// A tier level with its standard explanation.
SafetyInfo tierSafetyInfo(SafetyLevel level, std::string headline);

// "We could not identify this folder. We recommend leaving it alone."
const std::string& unsureExplanation();

}  // namespace ExplanationResolver

}  // namespace vantorel
