#include "Services/HelperClient/PrivilegedMove.h"

namespace vantorel {

std::optional<HelperMoveRefusal> helperMoveRefusalFromRawValue(int raw) {
    if (raw < 0 || raw > static_cast<int>(HelperMoveRefusal::approvalUnavailable)) return std::nullopt;
    return static_cast<HelperMoveRefusal>(raw);
}

PrivilegedMoveResult PrivilegedMoveResult::unavailable(const std::vector<std::filesystem::path>& urls) {
    PrivilegedMoveResult result;
    result.failed = urls;
    result.helperAvailable = false;
    return result;
}

PrivilegedMoveResult PrivilegedUninstall::moveToTrash(const std::vector<std::filesystem::path>& urls) {
    if (urls.empty()) return PrivilegedMoveResult{};
    return PrivilegedMoveResult::unavailable(urls);
}

}  // namespace vantorel
