/*
 * Builds the localized titles of the select-all checkbox and its check-first link.
 */
#include "Services/Cleaning/SafeFirstSelectAll.h"

#include <fmt/format.h>

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel::SafeFirstSelectAllText {

std::string selectAllTitle(bool safeOnly) {
    return localized(safeOnly ? "Select All Safe" : "Select All");
}

std::string checkFirstLinkTitle(bool hasSafeEntries, int64_t count, int64_t bytes) {
    const auto verb = localized(hasSafeEntries ? "Also select" : "Select");
    // The localized fragment brings its own leading space and opening parenthesis, so the format
    // string adds only the closing one.
    return fmt::format("{} {}{}{})", verb, count, localized(" Check First items ("), formatBytes(bytes));
}

}  // namespace vantorel::SafeFirstSelectAllText
