/*
 * Picks one of three localized sentences by which of the two size totals is present.
 */
#include "Services/Cleaning/RemovalSizeLine.h"

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel::RemovalSizeLine {

std::string text(std::optional<std::int64_t> toTrash, std::optional<std::int64_t> permanently) {
    if (toTrash && permanently)
        return formatLocalized("Moving %@ to Trash, freeing %@", {formatBytes(*toTrash), formatBytes(*permanently)});
    if (permanently) return formatLocalized("Freeing %@", {formatBytes(*permanently)});
    // Reached only without a permanent total, so a missing trash total is replaced here rather
    // than dereferenced.
    return formatLocalized("Moving %@ to Trash", {toTrash ? formatBytes(*toTrash) : localized("0 bytes")});
}

}  // namespace vantorel::RemovalSizeLine
