#include "Services/LargeFiles/AIModelScanPolicy.h"

#include <algorithm>
#include <cctype>

#include "Utilities/PathContainment.h"

namespace vantorel::AIModelScanPolicy {
namespace {

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

bool isAppModelCachePath(const std::string& path, const std::string& home) {
    return PathContainment::isSameOrInside(lowercased(path), lowercased(home + "/Library/Caches/huggingface"));
}

}  // namespace vantorel::AIModelScanPolicy
