/*
 * Checks the rules that decide which folders the large-file scan walks and which items may go to
 * the trash. The fixture builds a Mac-style temporary home and wraps two policy calls, so a test
 * passes a path and the one condition it varies, such as a disk that isn't local or a running app.
 * Roots and eligibility are tried on real folders, links and files, while the excluded-folder
 * cases use made-up paths, where the names decide.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Services/LargeFiles/LargeFileScanPolicy.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

class LargeFileScanPolicyTest : public ::testing::Test {
protected:
    LargeFileScanPolicyTest() { temp.makeMacStyleHome(); }

    // Returns the folder that would be walked, which for an accepted link is its target, or
    // nullopt for a refused root. localDisk is the answer given for whatever folder the policy
    // asks about.
    std::optional<fs::path> walked(const fs::path& root, bool localDisk = true) const {
        return LargeFileScanPolicy::walkedFolder(root, temp.home(), temp.roots().volumes,
                                                 [localDisk](const fs::path&) { return localDisk; });
    }
    // running holds the identifiers of the apps taken to be running; by default there are none, so
    // the item alone decides.
    bool eligible(const fs::path& item, const std::set<std::string>& running = {}) const {
        return LargeFileScanPolicy::isEligibleForDeletion(
            item, temp.home(), temp.roots().volumes, [](const fs::path&) { return true; },
            [running](const std::string& id) { return running.contains(id); });
    }

    fixtures::TempHome temp;
};

TEST_F(LargeFileScanPolicyTest, RootsThatAreFoldersPassAndLinksOnlyToSafeLocalFolders) {
    // An ordinary root is walked as it is, even when missing.
    EXPECT_EQ(walked(temp.path("Documents")), temp.path("Documents"));
    EXPECT_EQ(walked(temp.path("Nowhere")), temp.path("Nowhere"));

    const auto volume = temp.roots().volumes / "Data";
    fs::create_directories(volume / "Docs");
    fs::create_directories(volume / "Users");
    // fs::remove deletes a folder only when it is empty, so this relies on the fixture leaving
    // Documents without content. The link then takes the freed name.
    fs::remove(temp.path("Documents"));
    temp.makeSymlink("Documents", volume / "Docs");
    EXPECT_EQ(walked(temp.path("Documents")), volume / "Docs");
    EXPECT_EQ(walked(temp.path("Documents"), false), std::nullopt) << "a network or FUSE target is refused";

    struct Case {
        const char* name;
        fs::path target;
    };
    temp.makeFolder("Library/Mobile Documents/com~apple~CloudDocs");
    temp.makeFolder("Projects/node_modules");
    temp.makeFolder("Projects/.hidden");
    temp.makeFolder("Projects/Ubuntu.utm");
    temp.makeFolder("Projects/library");
    temp.makeFolder("Projects/Marked");
    // The name is what counts as the marker: a plain file called Backups.backupdb is enough to
    // have its folder refused.
    temp.writeFile("Projects/Marked/Backups.backupdb");
    // These targets are refused when reached through a link; a root that is itself a folder is
    // walked as it is. Each row is put behind the Desktop link in turn.
    const Case refused[] = {
        {"home", temp.home()},
        {"above the home", temp.home().parent_path()},
        {"the volume's root", volume},
        {"a folder holding a volume marker", volume},
        {"iCloud Drive", temp.path("Library/Mobile Documents/com~apple~CloudDocs")},
        {"library in any case", temp.path("Projects/library")},
        {"node_modules", temp.path("Projects/node_modules")},
        {"a hidden folder", temp.path("Projects/.hidden")},
        {"a UTM bundle", temp.path("Projects/Ubuntu.utm")},
        {"a folder with a volume marker", temp.path("Projects/Marked")},
        {"outside the home and volumes", temp.base()},
    };
    for (const auto& c : refused) {
        // Removes the link and not its target, so folders needed by later rows survive. In the
        // first round it removes the plain Desktop folder.
        fs::remove(temp.path("Desktop"));
        temp.makeSymlink("Desktop", c.target);
        EXPECT_EQ(walked(temp.path("Desktop")), std::nullopt) << c.name;
    }
}

TEST_F(LargeFileScanPolicyTest, TheHomeLibraryUnderAnotherNameIsRefused) {
    // A second name of the Library folder, through a link above it.
    temp.makeSymlink("Alias", temp.home());
    fs::remove(temp.path("Desktop"));
    // The target is spelled through Alias and so doesn't start with the home's Library path, yet
    // it resolves to Library/Caches in the home. Comparing the spelled path alone would let it
    // through.
    temp.makeSymlink("Desktop", temp.path("Alias/Library/Caches"));
    EXPECT_EQ(walked(temp.path("Desktop")), std::nullopt);
}

TEST_F(LargeFileScanPolicyTest, ExcludedFoldersAndAncestors) {
    // Folder names are compared whole, so build is excluded and Builds is not.
    EXPECT_TRUE(LargeFileScanPolicy::isExcludedDirectory("/x/build"));
    EXPECT_FALSE(LargeFileScanPolicy::isExcludedDirectory("/x/Builds"));
    // The extension counts in any letter case, as .APP shows.
    EXPECT_TRUE(LargeFileScanPolicy::isExcludedDirectory("/x/Tool.APP"));
    EXPECT_TRUE(LargeFileScanPolicy::isExcludedDirectory("/x/GarageBand"));
    EXPECT_FALSE(LargeFileScanPolicy::isExcludedDirectory("/x/Win.pvm")) << "virtual machines are the walk's own";
    // The two calls differ on purpose: a .pvm folder is not excluded itself, yet what lies in it
    // counts as inside an excluded folder, so a machine's disk is not taken as a file of its own.
    EXPECT_TRUE(LargeFileScanPolicy::isInsideExcludedDirectory("/x/Win.pvm/disk.hdd"));
    EXPECT_TRUE(LargeFileScanPolicy::isInsideExcludedDirectory("/x/P/node_modules/a.dmg"));
    // The question is about folders above the path, so node_modules is not inside itself, while
    // a.dmg below it is.
    EXPECT_FALSE(LargeFileScanPolicy::isInsideExcludedDirectory("/x/P/node_modules"));
}

TEST_F(LargeFileScanPolicyTest, EligibilityBeforeTheTrash) {
    temp.writeFileOfSize("Documents/P/node_modules/disk.dmg", 10);
    temp.writeFileOfSize("Movies/.hidden/film.mov", 10);
    // Ten bytes are enough here, because size plays no part in eligibility.
    temp.writeFileOfSize("Movies/film.mov", 10);
    temp.writeFileOfSize("library/Containers/film.mov", 10);
    temp.writeFileOfSize("Movies/Old/film.mov", 10);
    temp.writeFile("Downloads/big.zip.download/Info.plist");
    temp.writeFileOfSize("Downloads/big.zip.download/big.zip", 10);
    temp.makeFolder("Parallels/Win.pvm");
    temp.makeFolder("Documents/Folder");
    temp.writeFileOfSize("Desktop/outside.mov", 10);
    struct Case {
        fs::path item;
        bool eligible;
    };
    // A bundle is taken whole or not at all: the .download folder may go, the partial file inside
    // it may not. An ordinary folder and a missing file are refused, and so is lower-case library,
    // just like Library.
    const Case cases[] = {
        {temp.path("Documents/P/node_modules/disk.dmg"), false},
        {temp.path("Movies/.hidden/film.mov"), false},
        {temp.path("Movies/film.mov"), true},
        {temp.path("Movies/Old/film.mov"), true},
        {temp.path("library/Containers/film.mov"), false},
        {temp.path("Downloads/big.zip.download/big.zip"), false},
        {temp.path("Downloads/big.zip.download"), true},
        {temp.path("Parallels/Win.pvm"), true},
        {temp.path("Documents/Folder"), false},
        {temp.path("Movies/missing.mov"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(eligible(c.item), c.eligible) << c.item;

    // The same bundle passed in the table above, so the running app is what turns the answer.
    EXPECT_FALSE(eligible(temp.path("Parallels/Win.pvm"), {"com.parallels.desktop.console"}));
    temp.writeFile("Parallels/Win.pvm/Win.hdd.lck");
    EXPECT_FALSE(eligible(temp.path("Parallels/Win.pvm"))) << "a lock at depth one";
    // This lock has to go first, or the next check would be refused because of it and would prove
    // nothing about depth.
    fs::remove(temp.path("Parallels/Win.pvm/Win.hdd.lck"));
    temp.writeFile("Parallels/Win.pvm/a/b/deep.lock");
    EXPECT_TRUE(eligible(temp.path("Parallels/Win.pvm"))) << "depth three is not looked at";
    // a/shallow.LOCK lies at depth two, which is still looked at, and its upper-case extension
    // counts. The deep lock can stay, since it has just been shown to change nothing.
    temp.writeFile("Parallels/Win.pvm/a/shallow.LOCK");
    EXPECT_FALSE(eligible(temp.path("Parallels/Win.pvm")));
}

TEST(LargeFileRoots, TheDesktopsUserFoldersJoinTheMacNamesEachWalkedOnce) {
    fixtures::TempHome temp;
    temp.writeFile(".config/user-dirs.dirs",
                   "XDG_VIDEOS_DIR=\"$HOME/Vidéos\"\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"
                   "XDG_MUSIC_DIR=\"$HOME/Documents/Musique\"\nXDG_PICTURES_DIR=\"/elsewhere/Pictures\"\n");
    // The file was written after the home was set up, so the user folders must be read again
    // before scanRoots can know them.
    temp.rereadUserFolders();
    const auto roots = LargeFileScanPolicy::scanRoots(temp.home());
    // The Mac names come first, then the added folders, not in the file's order. Documents/Musique
    // is left out because the walk of Documents reaches it, and /elsewhere/Pictures lies outside
    // the home.
    const std::vector<fs::path> expected{temp.path("Documents"),       temp.path("Desktop"), temp.path("Downloads"),
                                         temp.path("Movies"),          temp.path("Music"),   temp.path("Pictures"),
                                         temp.path("Téléchargements"), temp.path("Vidéos")};
    EXPECT_EQ(roots, expected);

    fixtures::TempHome plain;
    const auto defaults = LargeFileScanPolicy::scanRoots(plain.home());
    // With no user-dirs file written, Videos is still among the roots.
    EXPECT_NE(std::find(defaults.begin(), defaults.end(), plain.path("Videos")), defaults.end());
}

}  // namespace
