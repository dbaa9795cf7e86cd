#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Models/InstalledApps.h"
#include "Services/Apps/AppFolders.h"

// The folders the uninstaller lists apps from, as its folders popover shows
// them: one row per folder with its kind, its number of apps and whether it
// is a root now; and the texts for a folder the rules refuse.
namespace vantorel {

// The application folders now: every root in order, the two built-in ones,
// the folders the user added (in file order, whether or not accepted now)
// and the name of each drive root's volume. Blocks on the file system.
AppFolderPaths readAppFolderPaths(const AppFolders::Places& places);

struct AppFolderSummary {
    enum class Kind { builtIn, drive, added };

    struct Folder {
        std::string path;
        std::string name;
        Kind kind = Kind::builtIn;
        int appCount = 0;
        bool isAvailable = false;

        const std::string& id() const { return path; }
        bool operator==(const Folder&) const = default;
    };

    std::vector<Folder> folders;

    // Built-in and drive folders with apps, and every added folder, in root
    // order then added order; each app counts for the longest root holding it.
    static AppFolderSummary make(const std::vector<std::string>& appPaths, const AppFolderPaths& paths,
                                 const std::filesystem::path& home);
    // Worth a link in the header: an added folder, or a drive with apps.
    bool isWorthShowing() const;

    bool operator==(const AppFolderSummary&) const = default;
};

namespace AppFolderListing {
// The user text for a refused folder.
std::string message(AppFolders::Refusal refusal);
}  // namespace AppFolderListing

}  // namespace vantorel
