#include "Services/DevPolicies/EditorWorkspaceStoragePolicy.h"

namespace vantorel::EditorWorkspaceStoragePolicy {

bool isEntryPath(const std::string&, const std::string&) {
    return false;
}

}  // namespace vantorel::EditorWorkspaceStoragePolicy
