#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Models/ScanAccess.h"
#include "Services/DevPolicies/PolicyDefinitions.h"

namespace vantorel {

// Editors' per-workspace storage (VS Code, Cursor): an entry whose
// "workspace.json" names a project that is confirmed gone is offered. A
// project that cannot be judged (remote, on a drive that is not mounted, in
// a place the scan may not read, or an existence test that fails for
// another reason) keeps its entry.
namespace EditorWorkspaceStoragePolicy {

// The two storage folders below the home folder, VS Code's first.
std::vector<std::string> roots(const std::string& home);
// A direct child of a storage folder; text only.
bool isEntryPath(const std::string& path, const std::string& home);
// The project an entry's "workspace.json" names, as a local path.
std::optional<std::string> projectPath(const std::string& entry);
// The path is missing (no such entry, or a component that is no folder).
bool isConfirmedMissing(const std::string& path);
bool isOrphaned(const std::string& entry, ScanAccess access, const std::string& home, const PrivacyRules& privacy);
std::vector<std::filesystem::path> orphanedEntries(const std::string& root, ScanAccess access, const std::string& home,
                                                   const PrivacyRules& privacy);
// "VS Code Old Workspace Data", "Cursor Old Workspace Data", each when it has entries.
std::vector<PolicyDefinition> definitions(const std::filesystem::path& home, ScanAccess access,
                                          const PrivacyRules& privacy);
// The deletion-time re-check of an entry: reached through a link below the
// home folder, or its project is no longer confirmed gone.
bool refusesDeletion(const std::filesystem::path& url, const std::string& home, ScanAccess access,
                     const PrivacyRules& privacy);

}  // namespace EditorWorkspaceStoragePolicy

}  // namespace vantorel
