/*
 * Checks how the base folders of a Linux user are worked out from the environment and from
 * user-dirs.dirs, and which of them the program table agrees to read. The first test sets real
 * process variables through a guard that restores them; the second parses a file in a temporary
 * home. The third changes a ready set of roots directly, since the guards judge whatever paths
 * they are given, wherever these came from.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "Platform/PlatformRoots.h"
#include "Platform/ProgramLocations.h"
#include "support/TempHome.h"

using namespace vantorel;

namespace {

// Sets environment variables for one test and puts the old values back.
class XdgEnvironment {
public:
    void set(const char* name, std::optional<std::string> value) {
        // Only the first call for a name saves the old value. XDG_DATA_DIRS is set twice in one
        // test, and saving again would restore the test's own value.
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ~XdgEnvironment() {
        // A variable that did not exist before is removed again, since an empty one is a different
        // state.
        for (const auto& [name, value] : saved_)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(XdgRoots, UnsetEmptyOrRelativeHomesMeanTheDefaults) {
    fixtures::TempHome home;
    XdgEnvironment environment;
    environment.set("HOME", home.homePath());
    environment.set("XDG_CACHE_HOME", "relative/cache");
    environment.set("XDG_CONFIG_HOME", "");
    environment.set("XDG_DATA_HOME", std::nullopt);
    environment.set("XDG_STATE_HOME", (home.home() / "state").string());
    // The relative "share" and the empty part between the two colons are dropped; the two absolute
    // folders keep their order.
    environment.set("XDG_DATA_DIRS", "share:/opt/share::/usr/share");
    const auto roots = PlatformRoots::live();
    EXPECT_EQ(roots.cacheHome, home.path(".cache"));
    EXPECT_EQ(roots.darwinUserCacheDir, home.path(".cache"));
    EXPECT_EQ(roots.configHome, home.path(".config"));
    EXPECT_EQ(roots.dataHome, home.path(".local/share"));
    EXPECT_EQ(roots.homeTrash, home.path(".local/share/Trash"));
    EXPECT_EQ(roots.stateHome, home.path("state"));
    EXPECT_EQ(roots.dataDirs, (std::vector<std::filesystem::path>{"/opt/share", "/usr/share"}));
    environment.set("XDG_DATA_DIRS", "");
    EXPECT_EQ(PlatformRoots::live().dataDirs, (std::vector<std::filesystem::path>{"/usr/local/share", "/usr/share"}));
}

TEST(XdgRoots, UserFoldersComeFromUserDirsInTheirTwoAcceptedForms) {
    fixtures::TempHome home;
    // Accepted are a quoted "$HOME/..." and a quoted absolute path. The "~" form, the bare "$HOME"
    // and the unquoted line are passed over, so those folders keep their default names, as does
    // the desktop, which has no line here.
    home.writeFile(".config/user-dirs.dirs",
                   "# xdg-user-dirs\n"
                   "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"
                   "XDG_MUSIC_DIR=\"/srv/music\"\n"
                   "XDG_PICTURES_DIR=\"~/Bilder\"\n"
                   "XDG_VIDEOS_DIR=\"$HOME\"\n"
                   "XDG_DOCUMENTS_DIR=$HOME/Docs\n");
    const auto folders = PlatformRoots::readUserFolders(home.home(), home.path(".config"));
    EXPECT_EQ(folders.download, home.path("Téléchargements"));
    EXPECT_EQ(folders.music, "/srv/music");
    EXPECT_EQ(folders.pictures, home.path("Pictures"));
    EXPECT_EQ(folders.videos, home.path("Videos"));
    EXPECT_EQ(folders.documents, home.path("Documents"));
    EXPECT_EQ(folders.desktop, home.path("Desktop"));
}

TEST(XdgRoots, TheTableReadsOnlyHomesStrictlyInsideTheHomeFolderAndNoUserFolder) {
    fixtures::TempHome home;
    namespace PL = ProgramLocations;
    auto roots = home.roots();
    EXPECT_EQ(PL::guardedBase(PL::Base::cacheHome, roots), home.path(".cache"));
    // In turn: the home itself, a folder beside it, one inside a user folder, the trash, and a
    // relative path. Each must give neither a base nor any places built on it.
    const std::filesystem::path refused[] = {home.home(), home.base() / "cache", home.path("Documents/cache"),
                                             home.path(".local/share/Trash"), "relative"};
    for (const auto& cacheHome : refused) {
        roots.cacheHome = cacheHome;
        EXPECT_FALSE(PL::guardedBase(PL::Base::cacheHome, roots)) << cacheHome;
        EXPECT_TRUE(PL::linuxPlaces(PL::Kind::cacheHomeEntry, roots).empty()) << cacheHome;
    }
    // A download folder named like another user folder, or outside the home, is not read.
    roots = home.roots();
    roots.userFolders.download = roots.userFolders.documents;
    EXPECT_FALSE(PL::guardedDownloadFolder(roots));
    roots.userFolders.download = "/srv/downloads";
    EXPECT_FALSE(PL::guardedDownloadFolder(roots));
    roots.userFolders.download = home.path("Téléchargements");
    EXPECT_EQ(PL::guardedDownloadFolder(roots), home.path("Téléchargements"));
}

}  // namespace
