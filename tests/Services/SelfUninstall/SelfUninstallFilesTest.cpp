/*
 * Checks that uninstalling moves the application's data and bundle to the Trash as a whole, or
 * puts things back and reports what could not return. Each test builds the folders in a temporary
 * home, runs moveData(), putDataBack() or moveApp(), and compares the folders and the Trash
 * afterwards. Failures are provoked by making chosen renames fail or by spoiling the staging
 * folder. Questions that depend on which executable is running, or on a process ending, go to a
 * separate probe program started as a child.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "Services/SelfUninstall/SelfUninstallFiles.h"
#include "Utilities/ProcessRunner.h"
#include "Utilities/TestHost.h"
#include "support/FileText.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace vantorel::SelfUninstallPolicy;
namespace fs = std::filesystem;

namespace {

// The error_code form makes a folder that does not exist read as empty instead of throwing, so a
// test can expect an empty Trash that was never created.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().filename().string());
    return names;
}

// The running system's calls, except the renames a test makes fail (counted
// from one, in call order: first the moves to the Trash, then the put-backs).
class FailingRenames final : public TrashSystemCalls {
public:
    explicit FailingRenames(std::set<int> failing) : failing_(std::move(failing)) {}
    int renameAt(int from, const char* name, int to, const char* target) const override {
        // Each call is counted, failing or not, so the numbers continue from the moves into the
        // put-backs. Like the system call, a failure sets errno and returns -1, and nothing is
        // moved.
        if (failing_.contains(++count_)) return errno = EIO, -1;
        return TrashSystemCalls::renameAt(from, name, to, target);
    }

private:
    std::set<int> failing_;
    // Mutable because renameAt is const. The count belongs to the object, so each scenario needs a
    // fresh one to start from one again.
    mutable int count_ = 0;
};

class SelfUninstallFilesTest : public ::testing::Test {
protected:
    fs::path trash() const { return home.roots().homeTrash; }

    // Describes an installation inside the temporary home with no bundle set. The identifier
    // parameter changes what the bundle claims to be and none of the folders. The owner is the
    // effective user, to whom the files created by the tests belong.
    SelfUninstallPlaces places(std::string identifier = "local.vantorel.app") const {
        return {.bundle = {},
                .bundleIdentifier = std::move(identifier),
                .homes = {.data = home.path(".local/share"), .cache = home.path(".cache")},
                .configHome = home.path(".config"),
                .stagingParent = home.path(".local/share"),
                .owner = ::geteuid()};
    }

    // A folder of ours with one file in it, so what comes back can be checked.
    fs::path dataFolder(std::string_view relative) const {
        // The file holds its folder's own relative path, so a folder that comes back under another
        // folder's name is noticed.
        home.writeFile(std::string(relative) + "/history.json", relative);
        return home.path(relative);
    }

    // True when the folder is at its place and its file still names that place. A folder left in
    // the Trash gives false.
    bool isIntact(const fs::path& folder) const {
        return fixtures::readText(folder / "history.json") == fs::relative(folder, home.home()).string();
    }

    // Looks for leftover staging folders by their name prefix. They are made beside the data
    // folders, so one left behind would stay in the user's data home.
    std::set<std::string> stagingFolders() const {
        std::set<std::string> found;
        for (const auto& name : namesIn(home.path(".local/share")))
            if (name.starts_with("kestro-uninstall-")) found.insert(name);
        return found;
    }

    fixtures::TempHome home;
};

TEST_F(SelfUninstallFilesTest, EverythingGoesAndCanComeBack) {
    const auto support = dataFolder(".local/share/local.vantorel.app");
    const auto handoff = dataFolder(".local/share/Vantorel");
    const auto cache = dataFolder(".cache/local.vantorel.app");
    const auto defaults = home.writeFile(".config/local.vantorel.app/defaults.json", "{}");
    SelfUninstallFiles files(places());

    EXPECT_EQ(files.moveData(), SelfUninstallDataMove::moved);
    for (const auto& folder : {support, handoff, cache}) EXPECT_FALSE(fs::exists(folder)) << folder;
    // The defaults file stays where it is and a copy goes to the Trash, unlike the folders, which
    // are moved.
    EXPECT_EQ(fixtures::readText(defaults), "{}");
    // Data and cache folders share a name. The second to arrive gets a number before its last
    // extension, hence local.vantorel.2.app.
    EXPECT_EQ(namesIn(trash() / "files"),
              (std::set<std::string>{"local.vantorel.app", "Vantorel", "local.vantorel.2.app", "defaults.json"}));
    EXPECT_TRUE(stagingFolders().empty());

    EXPECT_TRUE(files.putDataBack());
    for (const auto& folder : {support, handoff, cache}) EXPECT_TRUE(isIntact(folder)) << folder;
    // Putting back removes the Trash records of the three folders. The copy of the defaults stays,
    // since its original never left.
    EXPECT_EQ(namesIn(trash() / "info"), (std::set<std::string>{"defaults.json.trashinfo"}));
}

TEST_F(SelfUninstallFilesTest, AFailureLeavesNothingOrSaysWhatStayed) {
    struct Case {
        const char* name;
        std::set<int> failingRenames;
        bool withDefaults;
        bool stagingBroken;
        SelfUninstallDataMove expected;
        std::set<std::string> leftInTrash;
    };
    // Renames 1 and 2 move the support folder and Vantorel, and 3 is the cache folder. With {3}
    // the put-backs, calls 4 and 5, succeed and nothing stays behind. With {3, 4} the first
    // put-back fails too; folders return in reverse order, so Vantorel is the one left. In the
    // last case there is no cache folder, and both folders have moved by the time copying the
    // defaults fails.
    const std::vector<Case> cases{
        {"the third of three folders fails", {3}, false, false, SelfUninstallDataMove::failed, {}},
        {"one folder cannot come back", {3, 4}, false, false, SelfUninstallDataMove::failedPartly, {"Vantorel"}},
        {"the copy fails after two folders", {}, true, true, SelfUninstallDataMove::failed, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The home Trash lies under .local, so this also clears what the previous case left there.
        fs::remove_all(home.path(".local"));
        fs::remove_all(home.path(".cache"));
        fs::remove_all(home.path(".config"));
        const auto support = dataFolder(".local/share/local.vantorel.app");
        const auto handoff = dataFolder(".local/share/Vantorel");
        if (!c.withDefaults) dataFolder(".cache/local.vantorel.app");
        if (c.withDefaults) home.writeFile(".config/local.vantorel.app/defaults.json", "{}");
        auto where = places();
        // A regular file as the parent means no staging folder can be created inside it, which
        // makes the copy fail.
        if (c.stagingBroken) where.stagingParent = home.writeFile("not-a-folder");
        const FailingRenames calls(c.failingRenames);
        SelfUninstallFiles files(where, calls);

        EXPECT_EQ(files.moveData(), c.expected);
        // A folder must be either intact at its place or listed as left in the Trash, not both and
        // not neither.
        for (const auto& folder : {support, handoff})
            EXPECT_EQ(isIntact(folder), !c.leftInTrash.contains(folder.filename().string())) << folder;
        if (!c.withDefaults) {
            EXPECT_TRUE(isIntact(home.path(".cache/local.vantorel.app")));
        }
        EXPECT_EQ(namesIn(trash() / "files"), c.leftInTrash);
        // Each item in the Trash has one info record, so a put-back that forgot the record would
        // show up here.
        EXPECT_EQ(namesIn(trash() / "info").size(), c.leftInTrash.size());
        EXPECT_TRUE(stagingFolders().empty());
    }
}

TEST_F(SelfUninstallFilesTest, AFolderNotProvablyOursStopsTheMoveBeforeItStarts) {
    const auto support = dataFolder(".local/share/local.vantorel.app");
    const auto cache = dataFolder(".cache/local.vantorel.app");
    // Giving a file to another user takes privileges, so the test stops here when run without
    // them.
    ASSERT_EQ(::chown(cache.c_str(), 4321, 4321), 0);
    home.writeFile(".config/local.vantorel.app/defaults.json", "{}");

    EXPECT_EQ(SelfUninstallFiles(places()).moveData(), SelfUninstallDataMove::failed);
    // The support folder comes first in the move order, so finding it intact and no Trash created
    // shows that ownership of all folders is checked before the first move.
    EXPECT_TRUE(isIntact(support));
    EXPECT_TRUE(isIntact(cache));
    EXPECT_FALSE(fs::exists(trash()));
    EXPECT_TRUE(stagingFolders().empty());
}

TEST_F(SelfUninstallFilesTest, ABundleClaimingAnotherIdentifierMovesOnlyThisApplicationsOwnFolders) {
    const auto support = dataFolder(".local/share/local.vantorel.app");
    const auto chrome = dataFolder(".cache/com.google.Chrome");
    home.writeFile(".config/local.vantorel.app/defaults.json", "{}");

    // The claimed identifier would point at another application's cache. The folders are chosen by
    // this application's own identifier, so that cache stays while the support folder still goes.
    EXPECT_EQ(SelfUninstallFiles(places("com.google.Chrome")).moveData(), SelfUninstallDataMove::moved);
    EXPECT_FALSE(fs::exists(support));
    EXPECT_TRUE(isIntact(chrome));
    EXPECT_EQ(namesIn(trash() / "files"), (std::set<std::string>{"local.vantorel.app", "defaults.json"}));
}

TEST_F(SelfUninstallFilesTest, ADataHomeThatIsAlsoTheCacheHomeListsEachFolderOnce) {
    struct Case {
        const char* name;
        bool cacheIsALink;  // else both variables name the same folder
    };
    for (const auto& c : {Case{"one folder for both", false}, Case{"the cache home links to the data home", true}}) {
        SCOPED_TRACE(c.name);
        // Removing .local takes the Trash with it, so the second case starts from an empty one.
        for (const char* folder : {".local", ".cache", ".config"}) fs::remove_all(home.path(folder));
        const auto support = dataFolder(".local/share/local.vantorel.app");
        const auto handoff = dataFolder(".local/share/Vantorel");
        auto where = places();
        if (c.cacheIsALink) {
            // Here the two paths differ as text but lead to the same folder, so comparing path
            // strings would not find the duplicate.
            home.makeSymlink(".cache", home.path(".local/share"));
        } else {
            where.homes.cache = where.homes.data;
        }
        SelfUninstallFiles files(where);

        const auto items = files.dataItems();
        ASSERT_TRUE(items);
        // The data home gives two folders, and the cache entry is the support folder again. Listed
        // twice, it would have to be moved a second time after it was gone, and the whole move
        // would fail.
        EXPECT_EQ(items->size(), 2u);
        EXPECT_EQ(files.moveData(), SelfUninstallDataMove::moved);
        EXPECT_FALSE(fs::exists(support));
        EXPECT_FALSE(fs::exists(handoff));
        EXPECT_EQ(namesIn(trash() / "files"), (std::set<std::string>{"local.vantorel.app", "Vantorel"}));
        EXPECT_TRUE(files.putDataBack());
        EXPECT_TRUE(isIntact(support));
        EXPECT_TRUE(isIntact(handoff));
    }
}

// ---- The bundle, judged by a process started from it ------------------------------

class RunningBundleTest : public SelfUninstallFilesTest {
protected:
    // Test.app whose executable is a copy of the stand-in application.
    fs::path installTestApp(std::string_view folder) const {
        const auto bundle = home.tree().writeAppBundle(folder, "Test", "com.example.test");
        // The bundle may already contain an executable of this name, and copy_file reports an
        // error for an existing target unless told to overwrite it.
        fs::copy_file(VANTOREL_SELF_UNINSTALL_PROBE, bundle / "Contents/MacOS/Test",
                      fs::copy_options::overwrite_existing);
        return bundle;
    }

    // Starts the executable with "judge" and returns the verdict it prints, without the final
    // newline. HOME and XDG_DATA_HOME point into the temporary home so that the child takes its
    // Trash for the home Trash. A child that fails yields "did not run", which matches none of the
    // expected verdicts.
    std::string judge(const fs::path& executable, std::vector<std::string> arguments) const {
        auto environment = TestHost::processEnvironment();
        environment["XDG_DATA_HOME"] = home.path(".local/share").string();
        environment["HOME"] = home.home().string();
        arguments.insert(arguments.begin(), "judge");
        const auto output = ProcessRunner::run(executable.string(), arguments, 60, environment);
        if (!output || !output->succeeded()) return "did not run";
        auto text = output->stdoutText();
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
};

TEST_F(RunningBundleTest, OnlyTheBundleItRunsFromIsMovable) {
    const auto app = installTestApp("Applications");
    const auto executable = app / "Contents/MacOS/Test";
    const auto copy = home.path("Copies/Test.app");
    fs::create_directories(copy.parent_path());
    // The copy has the same contents but is a different file on disk, so comparing bytes or names
    // would wrongly accept it.
    fs::copy(app, copy, fs::copy_options::recursive);
    const auto link = home.makeSymlink("Links/Test.app", app);
    const auto trashed = installTestApp(".local/share/Trash/files");

    struct Case {
        const char* name;
        fs::path executable;
        std::vector<std::string> arguments;
        const char* expected;
    };
    // An empty argument list has the child judge the bundle it was started from; a path makes it
    // judge that one instead. The link is refused although it leads to the running bundle.
    for (const auto& c : std::initializer_list<Case>{
             {"its own bundle", executable, {}, "movable"},
             {"a byte-identical copy", executable, {copy.string()}, "notThisApp"},
             {"its bundle through a link", executable, {link.string()}, "notAnApp"},
             {"started from the home trash", trashed / "Contents/MacOS/Test", {}, "alreadyInTrash"},
             {"an executable outside a bundle", VANTOREL_SELF_UNINSTALL_PROBE, {}, "notAnApp"},
         })
        EXPECT_EQ(judge(c.executable, c.arguments), c.expected) << c.name;
}

TEST_F(RunningBundleTest, TheJudgedBundleGoesToTheTrashOrStaysWhole) {
    const auto app = installTestApp("Applications");
    const auto executable = app / "Contents/MacOS/Test";
    // The test process does not run from Test.app, so the probes below report the bundle's
    // executable, with its device and inode numbers, as the running one. Both are needed, because
    // path and file identity are supplied separately.
    struct stat info {};
    ASSERT_EQ(::stat(executable.c_str(), &info), 0);
    auto probes = BundleProbes::live();
    probes.runningExecutable = [executable] { return std::optional(executable); };
    probes.runningExecutableIdentity = [&info] {
        return std::optional(std::pair{static_cast<int32_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)});
    };
    auto where = places("com.example.test");
    where.bundle = app;

    // The first rename is the bundle's own move. When it fails the result is failed, not refused,
    // and the bundle must still be whole.
    const FailingRenames refusing({1});
    EXPECT_EQ(SelfUninstallFiles(where, refusing, probes).moveApp(), SelfUninstallAppMove::failed());
    EXPECT_TRUE(fs::exists(executable));

    auto unwritable = probes;
    // Moving a bundle changes the folder that contains it, so an unwritable parent is enough for a
    // refusal even when the bundle itself is writable.
    unwritable.isWritable = [app](const fs::path& path) { return path != app.parent_path(); };
    EXPECT_EQ(SelfUninstallFiles(where, TrashSystemCalls::standard(), unwritable).appRefusal(), Refusal::notMovable);
    EXPECT_EQ(SelfUninstallFiles(where, TrashSystemCalls::standard(), unwritable).moveApp(),
              SelfUninstallAppMove::refused(Refusal::notMovable));

    // appRefusal() judges without moving anything, so the bundle is still there for the moveApp()
    // that follows.
    EXPECT_EQ(SelfUninstallFiles(where, TrashSystemCalls::standard(), probes).appRefusal(), std::nullopt);
    EXPECT_EQ(SelfUninstallFiles(where, TrashSystemCalls::standard(), probes).moveApp(), SelfUninstallAppMove::moved());
    EXPECT_FALSE(fs::exists(app));
    EXPECT_TRUE(fs::exists(trash() / "files/Test.app/Contents/MacOS/Test"));
}

// ---- Quitting ---------------------------------------------------------------------

TEST_F(SelfUninstallFilesTest, MarkedDefaultsAreGoneOnceTheProcessEndsEvenIfWrittenOnTheWayOut) {
    const auto defaults = home.path(".config/local.vantorel.app/defaults.json");
    fs::create_directories(defaults.parent_path());
    // The removal takes place as the process ends, so it needs a child that really exits. Only the
    // parent folder is created here, and afterwards both it and the file must be gone.
    const auto output = ProcessRunner::run(VANTOREL_SELF_UNINSTALL_PROBE, {"quit", defaults.string()}, 60);
    ASSERT_TRUE(output && output->succeeded());
    EXPECT_FALSE(fs::exists(defaults));
    EXPECT_FALSE(fs::exists(defaults.parent_path()));
}

TEST_F(SelfUninstallFilesTest, UnmarkedDefaultsStayAtQuit) {
    const auto defaults = home.writeFile(".config/local.vantorel.app/defaults.json", "{}");
    // The mark belongs to the process and not to an object, which is another reason to leave the
    // marked case to a child: set here, it would carry over into later tests.
    EXPECT_FALSE(SelfUninstallQuit::clearsDefaultsOnQuit());
    SelfUninstallQuit::finishQuit();
    EXPECT_EQ(fixtures::readText(defaults), "{}");
}

}  // namespace
