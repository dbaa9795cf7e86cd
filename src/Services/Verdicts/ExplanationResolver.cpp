/*
 * Picks a folder's first verdict by trying sources in a fixed order and returning at the first
 * hit. Both entry points reduce the path to its standardized text, or to a null pointer when there
 * is none, and hand it to one shared function. The caller's headline goes into the override, tier
 * and fallback verdicts, while a database hit is built from the record alone.
 */
#include "Services/Verdicts/ExplanationResolver.h"

#include "Services/Verdicts/ExplanationDatabase.h"
#include "Services/Verdicts/SafetyTierList.h"
#include "Services/Verdicts/UserOverridesStore.h"
#include "Utilities/Localization.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::ExplanationResolver {

namespace {

SafetyInfo initialSafety(std::string_view folderName, std::string friendlyHeadline, const std::string* standardized) {
    // Overrides are keyed by path, so without one this step is skipped. The headline is moved only
    // in a branch that returns, which leaves it intact for the steps below.
    if (standardized) {
        if (auto entry = UserOverridesStore::readStandardized(*standardized))
            return UserOverridesStore::safetyInfo(*entry, std::move(friendlyHeadline));
    }
    // Matching uses the folder name only. A hit ends the search, so the tier list's path rules are
    // not asked about a folder the database knows.
    if (const auto* record = ExplanationDatabase::matchBundledDatabase(folderName))
        return ExplanationDatabase::safetyInfo(*record);
    if (auto level = SafetyTierList::evaluateStandardized(folderName, standardized))
        return tierSafetyInfo(*level, std::move(friendlyHeadline));
    // Also reached when the tier list declines on purpose: "/x/Service Worker/y" gets no level
    // there, so it ends up unknown unless an override or record matched first.
    return SafetyInfo{SafetyLevel::unknown, std::move(friendlyHeadline), unsureExplanation(), {}, std::nullopt};
}

}  // namespace

SafetyInfo initialSafetyForCacheFolder(std::string_view folderName, std::string friendlyHeadline,
                                       const std::optional<std::filesystem::path>& path) {
    if (!path) return initialSafety(folderName, std::move(friendlyHeadline), nullptr);
    const auto standardized = standardizedPath(*path);
    return initialSafety(folderName, std::move(friendlyHeadline), &standardized);
}

SafetyInfo initialSafetyForStandardizedPath(std::string_view folderName, std::string friendlyHeadline,
                                            const std::string& standardized) {
    return initialSafety(folderName, std::move(friendlyHeadline), &standardized);
}

SafetyInfo tierSafetyInfo(SafetyLevel level, std::string headline) {
    std::string explanation;
    switch (level) {
    case SafetyLevel::safe:
        explanation = localized("This is a known cache folder that apps or developer tools recreate automatically.");
        break;
    case SafetyLevel::medium:
        explanation = localized(
            "This folder may involve synced or user-facing app data. Deleting it can be safe, but it may cause "
            "inconvenience.");
        break;
    case SafetyLevel::unknown:
        explanation = unsureExplanation();
        break;
    }
    return SafetyInfo{level, std::move(headline), std::move(explanation), {}, std::nullopt};
}

// The text is looked up on the first call and kept, so the returned reference stays valid for
// later callers.
const std::string& unsureExplanation() {
    static const std::string text = localized("We could not identify this folder. We recommend leaving it alone.");
    return text;
}

}  // namespace vantorel::ExplanationResolver
