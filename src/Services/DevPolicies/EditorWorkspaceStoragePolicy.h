#pragma once

#include <string>

namespace vantorel {

// Editors' per-workspace storage. Not built yet: no entry is recognised.
namespace EditorWorkspaceStoragePolicy {
// A direct child of an editor's workspace-storage folder in the home folder.
bool isEntryPath(const std::string& path, const std::string& home);
}  // namespace EditorWorkspaceStoragePolicy

}  // namespace vantorel
