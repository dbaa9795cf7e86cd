#include "Services/LargeFiles/AIModelScanPolicy.h"

#include <algorithm>
#include <cctype>

#include "Utilities/AsciiCase.h"
#include "Utilities/PathContainment.h"

namespace vantorel::AIModelScanPolicy {
bool isAppModelCachePath(const std::string& path, const std::string& home) {
    return PathContainment::isSameOrInside(lowercased(path), lowercased(home + "/Library/Caches/huggingface"));
}

}  // namespace vantorel::AIModelScanPolicy
