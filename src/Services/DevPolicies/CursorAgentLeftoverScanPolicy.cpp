#include "Services/DevPolicies/CursorAgentLeftoverScanPolicy.h"

namespace vantorel::CursorAgentLeftoverScanPolicy {

bool isWhitelistedPath(const std::string&, const std::string&) {
    return false;
}
bool looksLikeCursorLeftoverPath(const std::string&, const std::string&) {
    return false;
}

}  // namespace vantorel::CursorAgentLeftoverScanPolicy
