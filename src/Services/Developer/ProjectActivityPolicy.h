#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Models/ScanAccess.h"
#include "Platform/Clock.h"

namespace vantorel {

// Whether a project is in use right now (a running process works inside it,
// or git holds one of its lock files) and whether anybody worked on it
// recently. Whatever cannot be read counts against offering: a process list
// that cannot be read makes every project count as in use. Safe from any
// thread.
namespace ProjectActivityPolicy {

// What runs on the machine, taken once per project discovery.
struct LiveContext {
    std::set<std::string> workingDirectories;  // standardized
    bool processListReadable = true;

    static LiveContext current();
};

enum class Activity { recent, idle, tooBig };

bool isInUse(const std::filesystem::path& projectRoot, const LiveContext& live, ScanAccess access,
             const std::filesystem::path& home);

// `recent` when a date later than `since` is seen on an artefact folder, a
// git file, the project folder or anything the walk of the project meets;
// `tooBig` once the walk has met more than `entryLimit` entries first.
Activity activity(Date since, const std::filesystem::path& projectRoot,
                  const std::vector<std::filesystem::path>& artifactPaths, ScanAccess access,
                  const std::filesystem::path& home, long entryLimit);

// The git directory of a project in the home folder (never of the home
// folder itself or anything outside it); none without one, or when it is not
// readable under limited access.
std::optional<std::filesystem::path> gitDirectory(const std::filesystem::path& projectRoot, ScanAccess access,
                                                  const std::filesystem::path& home);

// The item's own modification date (a link not followed); none when unreadable.
std::optional<Date> modificationDate(const std::filesystem::path& url);

// Folders whose contents never count as work.
const std::set<std::string, std::less<>>& neverEditedFolderNames();
bool isNeverEdited(const std::string& folderName);
// Whether some catalog rule describes this folder as the build output of the
// project it would belong to.
bool isBuildOutput(const std::filesystem::path& folder, const std::string& name);

}  // namespace ProjectActivityPolicy

}  // namespace vantorel
