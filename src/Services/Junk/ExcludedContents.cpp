/*
 * Measures the excluded paths inside a finding on disk and takes their sum off the finding's size.
 */
#include "Services/Junk/ExcludedContents.h"

#include <algorithm>

#include "Utilities/FolderSizing.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::ExcludedContents {

std::int64_t bytesInside(const std::filesystem::path& finding, const ScanExclusions& exclusions) {
    if (exclusions.keys.empty()) return 0;
    std::int64_t total = 0;
    // An excluded path that cannot be measured counts as 0, so its bytes stay in the finding's
    // size.
    for (const auto& excluded : exclusions.keysInside(resolvedPath(standardizedPath(finding))))
        total += FolderSizing::directoryByteSizeIfMeasurable(excluded).value_or(0);
    return total;
}

std::int64_t sizeWithoutExcluded(const std::filesystem::path& finding, std::int64_t measured,
                                 const ScanExclusions& exclusions) {
    // Measured 100 with 130 excluded gives 0, not -30.
    return std::max<std::int64_t>(0, measured - bytesInside(finding, exclusions));
}

}  // namespace vantorel::ExcludedContents
