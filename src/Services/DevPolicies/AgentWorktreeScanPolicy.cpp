#include "Services/DevPolicies/AgentWorktreeScanPolicy.h"

namespace vantorel::AgentWorktreeScanPolicy {

bool isWhitelistedHomeRootPath(const std::string&, const std::string&) { return false; }
bool isWhitelistedProjectWorktreePath(const std::string&, const std::string&) { return false; }
bool passesImmediateTrashBoundary(const std::string&, const std::string&) { return false; }

}  // namespace vantorel::AgentWorktreeScanPolicy
