/*
 * Moves real files and folders of a temporary home to the trash and checks both the outcome
 * returned and what is on disk afterwards. Failures come from two subclasses of TrashSystemCalls
 * handed to Trash::moveToTrash: FailingCalls returns a chosen errno, and PermissionCalls refuses
 * by path. The TrashTest fixture puts its own clock in the shared place, so a deletion date can be
 * compared as text. Volumes are plain folders that count as mounted once the fixture's mount table
 * lists them, so a volume test writes that table before it moves anything.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Trash.h"
#include "Utilities/ProcessRunner.h"
#include "support/FileText.h"
#include "support/ManualClock.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

using fixtures::readText;

// A folder that cannot be opened gives an empty set, because the error_code overload then yields
// the end iterator. An expectation of no names therefore also holds where the folder was never
// made.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().filename().string());
    return names;
}

// Builds the date in local time without a zone, the form the info file is expected to hold. The
// ninth of March 2024 at five past seven gives "2024-03-09T07:05:00": 19 characters and a
// terminator, which fit the buffer of 32.
std::string localDateText(Date date) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Calls of the running system, except the one a test makes fail.
class FailingCalls : public TrashSystemCalls {
public:
    std::function<int(const char* name)> failOpen;  // errno to fail an info-file open with, 0 = pass
    std::function<int(const char* name)> failMkdir;
    // The errno to fail with, where 0 lets the call through; failRename works the same way.
    int failWrite = 0;
    int failRename = 0;

    int openAt(int directory, const char* name, int flags, mode_t mode) const override {
        // Opens without O_CREAT skip the callback, so walking down existing folders still works
        // while the creation of the info file fails.
        if (failOpen && (flags & O_CREAT)) {
            // The comma sets errno first and then yields -1, which is how a system call reports
            // failure. A code of 0 is false and falls through to the real call.
            if (int code = failOpen(name)) return errno = code, -1;
        }
        return TrashSystemCalls::openAt(directory, name, flags, mode);
    }
    // The callback sees the name as passed, relative to the open directory. A test can thus refuse
    // "info" alone and let the other folders be made.
    int makeDirectoryAt(int directory, const char* name, mode_t mode) const override {
        if (failMkdir) {
            if (int code = failMkdir(name)) return errno = code, -1;
        }
        return TrashSystemCalls::makeDirectoryAt(directory, name, mode);
    }
    ssize_t write(int file, const void* bytes, size_t count) const override {
        // A write needs an open file, so this failure comes when the info file already exists and
        // has to be taken away again.
        if (failWrite) return errno = failWrite, -1;
        return TrashSystemCalls::write(file, bytes, count);
    }
    int renameAt(int from, const char* name, int to, const char* target) const override {
        if (failRename) return errno = failRename, -1;
        return TrashSystemCalls::renameAt(from, name, to, target);
    }
};

// Calls of the running system in which the test says which folders refuse
// this process: tests run as root, whom no file mode refuses.
class PermissionCalls : public TrashSystemCalls {
public:
    std::set<std::string> unsearchable;  // real paths of folders whose names cannot be opened
    std::set<std::string> unwritable;    // real paths of folders that cannot be written
    bool refuseRename = false;

    // Turns a directory descriptor and a name into a path by reading the kernel's link for that
    // descriptor. With a descriptor open on /a/b, "c" gives /a/b/c and "." gives /a/b. The kernel
    // reports the folder with its links resolved, which is why the two sets must hold real paths.
    static std::string pathOf(int directory, const char* name) {
        char buffer[PATH_MAX + 1];
        const auto length = ::readlink(("/proc/self/fd/" + std::to_string(directory)).c_str(), buffer, PATH_MAX);
        // A descriptor that has no link there, such as the negative AT_FDCWD, gives an empty path,
        // which matches no folder a test has listed. The length is needed below because readlink
        // does not terminate the text.
        if (length <= 0) return {};
        const fs::path folder(std::string(buffer, static_cast<size_t>(length)));
        return std::string(name) == "." ? folder.string() : (folder / name).string();
    }
    int openAt(int directory, const char* name, int flags, mode_t mode) const override {
        // What counts is the folder the name is looked up in, not the name, as with real search
        // permission. A listed folder can itself still be opened from its parent; only the step
        // below it fails.
        if (unsearchable.contains(pathOf(directory, "."))) return errno = EACCES, -1;
        return TrashSystemCalls::openAt(directory, name, flags, mode);
    }
    int renameAt(int from, const char* name, int to, const char* target) const override {
        // Like the system's own EACCES, this does not tell which folder refused. The code under
        // test has to find that out through accessAt.
        if (refuseRename) return errno = EACCES, -1;
        return TrashSystemCalls::renameAt(from, name, to, target);
    }
    // Answers from the two sets without asking the system, which would grant root nearly
    // everything. A path in neither set is reported as allowed, even if it does not exist.
    int accessAt(int directory, const char* name, int mode) const override {
        const auto path = pathOf(directory, name);
        if ((mode & W_OK) && unwritable.contains(path)) return errno = EACCES, -1;
        if ((mode & X_OK) && unsearchable.contains(path)) return errno = EACCES, -1;
        return 0;
    }
};

// Gives each test a fresh temporary home and a manual clock, with helpers that lay out volumes and
// shared trashes.
class TrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The shared clock outlives the test, so the earlier one is kept here and TearDown puts it
        // back. Without that, later tests would run on this fixture's clock.
        previousClock = Clock::shared();
        Clock::setShared(clock);
    }
    void TearDown() override { Clock::setShared(previousClock); }

    fs::path homeTrash() const { return home.home() / ".local/share/Trash"; }

    // Declares `folders` (absolute) as mount points of the fixture machine.
    void mountVolumes(std::initializer_list<fs::path> folders) const {
        // An ofstream creates the file but not its folder, so the folder has to be there first.
        // Opening also empties the file, so a second call replaces the earlier table instead of
        // adding to it.
        fs::create_directories(home.roots().mountInfo.parent_path());
        std::ofstream table(home.roots().mountInfo);
        // The rows follow the layout of /proc/self/mountinfo: mount id, parent id, device, root,
        // mount point and so on. The root has id 1, and the volumes name it as their parent.
        table << "1 0 8:1 / / rw - ext4 /dev/root rw\n";
        int id = 2;
        for (const auto& folder : folders) {
            // Two folders get the rows "2 1 8:2 / <first> ..." and "3 1 8:3 / <second> ...", so
            // their device numbers differ. Paths are written as they are, so they must hold no
            // spaces, which separate the fields.
            table << id << " 1 8:" << id << " / " << folder.string() << " rw - ext4 /dev/x rw\n";
            ++id;
        }
    }

    // An administrator's shared trash on a volume: a sticky ".Trash".
    static void makeSharedTrash(const fs::path& volume) {
        // The mode is set afterwards with chmod because the umask does not apply there. 01777 is
        // the sticky bit plus full access for everyone.
        fs::create_directories(volume / ".Trash");
        ::chmod((volume / ".Trash").c_str(), 01777);
    }

    fixtures::TempHome home;
    std::shared_ptr<fixtures::ManualClock> clock = std::make_shared<fixtures::ManualClock>();
    std::shared_ptr<const Clock> previousClock;
    // The user id as text, since a volume's trash is named by it: ".Trash-<uid>" at the top of the
    // volume, or "<uid>" inside a shared ".Trash".
    const std::string uid = std::to_string(::getuid());
};

TEST_F(TrashTest, MovesAFileIntoTheHomeTrashWithItsInfoFile) {
    const auto file = home.writeFile("Library/Caches/com.example/a b%.txt", "data");
    const auto outcome = Trash::moveToTrash(file);
    ASSERT_TRUE(outcome.moved()) << outcome.error->description;

    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(outcome.trashedItem, homeTrash() / "files" / "a b%.txt");
    EXPECT_EQ(readText(outcome.trashedItem), "data");
    EXPECT_EQ(outcome.infoFile, homeTrash() / "info" / "a b%.txt.trashinfo");
    EXPECT_EQ(readText(outcome.infoFile), "[Trash Info]\nPath=" + Trash::percentEncodedPath(file.string()) +
                                              "\nDeletionDate=" + localDateText(clock->now()) + "\n");
    // The expectation above encodes its path with the function the tests are checking, so this one
    // spells the result out: the space becomes %20 and the percent sign %25.
    EXPECT_NE(Trash::percentEncodedPath(file.string()).find("a%20b%25.txt"), std::string::npos);
}

TEST_F(TrashTest, GivesEachOfTwoItemsWithOneNameItsOwnPlace) {
    const auto first = home.writeFile("Downloads/report.pdf", "1");
    const auto second = home.writeFile("Documents/report.pdf", "2");
    ASSERT_TRUE(Trash::moveToTrash(first).moved());
    const auto outcome = Trash::moveToTrash(second);
    ASSERT_TRUE(outcome.moved());

    // The number goes before the extension and starts at 2. The info file takes the whole new name
    // plus ".trashinfo", so the two folders stay matched name by name.
    EXPECT_EQ(namesIn(homeTrash() / "files"), (std::set<std::string>{"report.pdf", "report.2.pdf"}));
    EXPECT_EQ(namesIn(homeTrash() / "info"), (std::set<std::string>{"report.pdf.trashinfo", "report.2.pdf.trashinfo"}));
    EXPECT_EQ(readText(outcome.trashedItem), "2");
    // The info file still records the original path, without the number, since that is where a
    // restore has to put the item.
    EXPECT_NE(readText(outcome.infoFile).find("Path=" + Trash::percentEncodedPath(second.string()) + "\n"),
              std::string::npos);
}

TEST_F(TrashTest, SkipsANameLeftInFilesWithoutItsInfo) {
    // A file in "files" with no info file beside it, as an interrupted move might leave. The name
    // is free in "info" but taken in "files", so checking "info" alone would overwrite the old
    // file.
    home.writeFile((homeTrash() / "files/notes.txt").string(), "old");
    fs::create_directories(homeTrash() / "info");
    const auto outcome = Trash::moveToTrash(home.writeFile("notes.txt", "new"));
    ASSERT_TRUE(outcome.moved());
    EXPECT_EQ(outcome.trashedItem.filename(), "notes.2.txt");
    EXPECT_EQ(readText(homeTrash() / "files/notes.txt"), "old");
    // The exact set also shows that no info file for the skipped name "notes.txt" stays behind.
    EXPECT_EQ(namesIn(homeTrash() / "info"), (std::set<std::string>{"notes.2.txt.trashinfo"}));
}

TEST_F(TrashTest, MovesFoldersWholeAndLinksAsLinks) {
    const auto folder = home.makeFolder("Library/Caches/big");
    home.writeFile("Library/Caches/big/inner/file", "x");
    const auto target = home.writeFile("Documents/keep.txt", "keep");
    const auto link = home.makeSymlink("Library/Caches/link", target);

    ASSERT_TRUE(Trash::moveToTrash(folder).moved());
    ASSERT_TRUE(Trash::moveToTrash(link).moved());

    EXPECT_EQ(readText(homeTrash() / "files/big/inner/file"), "x");
    // is_symlink looks at the entry itself, so this fails if the target's content was moved in
    // place of the link. The next line checks that the target is untouched.
    EXPECT_TRUE(fs::is_symlink(homeTrash() / "files/link"));
    EXPECT_EQ(readText(target), "keep");
}

TEST_F(TrashTest, CutsLongNamesSoTheInfoFileFits) {
    // With the 10 characters of ".trashinfo" a name of 250 would reach 260, over the usual limit
    // of 255 bytes. The name in the trash must therefore be cut to 245 or less, and two items cut
    // from one name must still differ.
    const std::string name(250, 'n');
    const auto first = home.writeFile("a/" + name, "1");
    const auto second = home.writeFile("b/" + name, "2");
    ASSERT_TRUE(Trash::moveToTrash(first).moved());
    const auto outcome = Trash::moveToTrash(second);
    ASSERT_TRUE(outcome.moved()) << outcome.error->description;
    for (const auto& info : namesIn(homeTrash() / "info")) EXPECT_LE(info.size(), 255u);
    EXPECT_EQ(namesIn(homeTrash() / "files").size(), 2u);

    // A file manager's restore finds each by its info file and puts it back
    // under its whole name.
    for (const auto& [item, bytes] : {std::pair{first, "1"}, std::pair{second, "2"}}) {
        // The "0" answers the tool's question about which entry to restore. The path travels as
        // "$1", with "sh" filling $0, so it needs no quoting inside the script. HOME and
        // XDG_DATA_HOME point the tool at this test's trash.
        const auto restored =
            ProcessRunner::run("/bin/sh", {"-c", "printf '0\\n' | trash-restore \"$1\"", "sh", item.string()}, 60,
                               ProcessRunner::Environment{{"PATH", "/usr/bin:/bin"},
                                                          {"HOME", home.home().string()},
                                                          {"XDG_DATA_HOME", (home.home() / ".local/share").string()}});
        // The result is empty when the shell could not be started, so it is tested before its
        // status or output is read.
        ASSERT_TRUE(restored && restored->status == 0) << (restored ? restored->stderr : "sh did not start");
        EXPECT_EQ(readText(item), bytes) << restored->stdout;
    }
    EXPECT_TRUE(namesIn(homeTrash() / "files").empty());
}

TEST_F(TrashTest, AnItemAlreadyGoneFailsWithNoSuchFile) {
    const auto outcome = Trash::moveToTrash(home.path("Library/Caches/missing"));
    ASSERT_FALSE(outcome.moved());
    EXPECT_EQ(outcome.error->code, ENOENT);
}

// Each refusal leaves the item where it was and no info file behind.
TEST_F(TrashTest, AFailedMoveLeavesTheItemAndNoInfoFile) {
    struct Case {
        const char* name;
        std::function<void(FailingCalls&)> arrange;
        int code;
    };
    // Each row arranges one failure and gives the code expected from it. The last two fail at the
    // same step, making "info", but differ in result: a read-only file system counts as having no
    // usable trash, while a permission refusal is passed on as EACCES.
    const Case cases[] = {
        {"no space for the info file", [](FailingCalls& c) { c.failWrite = ENOSPC; }, ENOSPC},
        {"info file refused", [](FailingCalls& c) { c.failOpen = [](const char*) { return EACCES; }; }, EACCES},
        {"rename refused", [](FailingCalls& c) { c.failRename = EACCES; }, EACCES},
        {"busy", [](FailingCalls& c) { c.failRename = EBUSY; }, EBUSY},
        {"trash cannot be made",
         [](FailingCalls& c) { c.failMkdir = [](const char* n) { return std::string(n) == "info" ? EROFS : 0; }; },
         Trash::noUsableTrash},
        {"trash refused to us",
         [](FailingCalls& c) { c.failMkdir = [](const char* n) { return std::string(n) == "info" ? EACCES : 0; }; },
         EACCES},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Starts the case without a trash. Otherwise the cases in which the trash cannot be made
        // would find folders left by an earlier one.
        fs::remove_all(homeTrash());
        const auto file = home.writeFile("Library/Caches/item", "x");
        FailingCalls calls;
        test.arrange(calls);
        const auto outcome = Trash::moveToTrash(file, calls);
        ASSERT_FALSE(outcome.moved());
        EXPECT_EQ(outcome.error->code, test.code);
        EXPECT_EQ(readText(file), "x");
        EXPECT_TRUE(namesIn(homeTrash() / "info").empty());
        EXPECT_TRUE(namesIn(homeTrash() / "files").empty());
    }
}

TEST_F(TrashTest, RefusesAPathWhoseFolderBecameALink) {
    const auto file = home.writeFile("Library/Caches/app/data.db", "mine");
    // The folder is swapped for a link to a folder holding a same-named file.
    const auto outside = home.writeFile("Documents/elsewhere/data.db", "precious");
    // The path text stays the same but now leads to the other data.db. Resolving it in one go
    // would find that file and move it, so the walk has to notice the link in the middle.
    fs::remove_all(home.path("Library/Caches/app"));
    home.makeSymlink("Library/Caches/app", outside.parent_path());

    const auto outcome = Trash::moveToTrash(file);
    ASSERT_FALSE(outcome.moved());
    EXPECT_EQ(outcome.error->code, Trash::linkOnTheWay);
    EXPECT_EQ(readText(outside), "precious");
    EXPECT_TRUE(namesIn(homeTrash() / "info").empty());
}

TEST_F(TrashTest, ItemsOnAnotherVolumeGoToThatVolumesTrash) {
    const auto volume = home.base() / "Volumes/External";
    mountVolumes({volume});
    const auto file = home.writeFile((volume / "Movies/clip one.mov").string(), "clip");

    const auto outcome = Trash::moveToTrash(file);
    ASSERT_TRUE(outcome.moved()) << outcome.error->description;
    const auto trash = volume / (".Trash-" + uid);
    EXPECT_EQ(outcome.trashedItem, trash / "files/clip one.mov");
    // owner_all is mode 0700, so other users of the volume cannot look into this trash.
    EXPECT_EQ(fs::status(trash).permissions(), fs::perms::owner_all);
    // Paths in a volume's trash are relative to the volume.
    EXPECT_NE(readText(outcome.infoFile).find("\nPath=Movies/clip%20one.mov\n"), std::string::npos);
    // Nothing went to the home trash, so it has no "files" folder and the list below holds the
    // volume's trash alone.
    EXPECT_FALSE(fs::exists(homeTrash() / "files"));
    EXPECT_EQ(Trash::trashFolders(), (std::vector<fs::path>{trash}));
}

TEST_F(TrashTest, UsesTheSharedVolumeTrashOnlyWhenItIsStickyAndReal) {
    const auto sticky = home.base() / "Volumes/Sticky";
    const auto plain = home.base() / "Volumes/Plain";
    mountVolumes({sticky, plain});
    makeSharedTrash(sticky);
    // Everyone may write to this one, but it lacks the sticky bit, so users could remove each
    // other's entries. The item is expected in the volume's own ".Trash-<uid>" instead.
    fs::create_directories(plain / ".Trash");
    ::chmod((plain / ".Trash").c_str(), 0777);

    EXPECT_EQ(Trash::moveToTrash(home.writeFile((sticky / "a").string(), "")).trashedItem,
              sticky / ".Trash" / uid / "files/a");
    EXPECT_EQ(Trash::moveToTrash(home.writeFile((plain / "b").string(), "")).trashedItem,
              plain / (".Trash-" + uid) / "files/b");
    // This move makes the home trash, so the list below has three entries: the home's first, then
    // the volumes in the order of the mount table.
    ASSERT_TRUE(Trash::moveToTrash(home.writeFile("c", "")).moved());
    EXPECT_EQ(Trash::trashFolders(),
              (std::vector<fs::path>{homeTrash(), sticky / ".Trash" / uid, plain / (".Trash-" + uid)}));
}

TEST_F(TrashTest, AVolumeWithoutAUsableTrashKeepsItsItems) {
    const auto volume = home.base() / "Volumes/ReadOnly";
    mountVolumes({volume});
    const auto file = home.writeFile((volume / "song.mp3").string(), "la");
    // A link where the trash would be is not a trash.
    fs::create_directories(home.base() / "decoy");
    // The link leads to a real, writable folder, so following it would succeed. The move has to
    // fail instead, leaving the decoy empty, and must not fall back to the home trash.
    fs::create_symlink(home.base() / "decoy", volume / (".Trash-" + uid));

    const auto outcome = Trash::moveToTrash(file);
    ASSERT_FALSE(outcome.moved());
    EXPECT_EQ(outcome.error->code, Trash::noUsableTrash);
    EXPECT_EQ(readText(file), "la");
    EXPECT_TRUE(namesIn(home.base() / "decoy").empty());
    EXPECT_FALSE(fs::exists(homeTrash() / "files/song.mp3"));
}

// Every file below `folder` with its contents, and every folder by name.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    // Maps each path to a file's contents or to "<folder>", so comparing two snapshots shows
    // added, removed and changed entries alike. An error ends the walk and returns what was
    // gathered up to then.
    std::map<std::string, std::string> tree;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        tree[it->path().string()] = it->is_regular_file() ? readText(it->path()) : "<folder>";
    return tree;
}

TEST_F(TrashTest, RefusesTrashFoldersAndEverythingInThem) {
    const auto volume = home.base() / "Volumes/External";
    const auto shared = home.base() / "Volumes/Shared";
    mountVolumes({volume, shared});
    makeSharedTrash(shared);
    ASSERT_TRUE(Trash::moveToTrash(home.writeFile("Library/Caches/X", "x")).moved());
    ASSERT_TRUE(Trash::moveToTrash(home.writeFile((volume / "Y").string(), "y")).moved());
    ASSERT_TRUE(Trash::moveToTrash(home.writeFile((shared / "Z").string(), "z")).moved());
    const auto volumeTrash = volume / (".Trash-" + uid);
    const auto sharedTrash = shared / ".Trash" / uid;
    // Taken after the three moves that fill the trashes, so the comparison at the end covers the
    // refused moves alone.
    const auto before = snapshot(home.base());

    for (const auto& path : {homeTrash(), homeTrash() / "info", homeTrash() / "files", homeTrash() / "files/X",
                             homeTrash() / "info/X.trashinfo", volumeTrash, volumeTrash / "files/Y",
                             volumeTrash / "info", sharedTrash / "files/Z", sharedTrash}) {
        SCOPED_TRACE(path.string());
        EXPECT_TRUE(Trash::isInTrashFolder(path));
        const auto outcome = Trash::moveToTrash(path);
        ASSERT_FALSE(outcome.moved());
        EXPECT_EQ(outcome.error->code, Trash::insideTrash);
    }
    // Reached through a link of the caller's, the real place still counts.
    const auto link = home.makeSymlink("Library/Caches/shortcut", homeTrash() / "files");
    // The link is a folder on the way here, not the item. The text of the path lies outside the
    // trash, yet it leads to files/X.
    EXPECT_FALSE(Trash::moveToTrash(link / "X").moved());
    // The link was made after the snapshot, so it has to go before the two are compared.
    fs::remove(link);
    EXPECT_EQ(snapshot(home.base()), before);
    EXPECT_FALSE(Trash::isInTrashFolder(home.path("Library/Caches/X")));
    // Only the trash with this user's id counts, so a ".Trash-" folder with another ending is an
    // ordinary folder.
    EXPECT_FALSE(Trash::isInTrashFolder(volume / ".Trash-other/files/Y"));
}

// The safety rules ask with paths kept as text; the answer is the one the
// parsed path gets, however the path is spelled.
TEST_F(TrashTest, APathAskedAsTextIsInATrashFolderExactlyWhenItsParsedFormIs) {
    const auto volume = home.base() / "Volumes/External";
    mountVolumes({volume});
    const auto volumeTrash = (volume / (".Trash-" + uid)).string();
    const auto trash = homeTrash().string();
    struct Case {
        std::string path;
        bool inTrash;
    };
    // The false rows guard against a plain prefix comparison: the trash path with "x" added is a
    // sibling with a longer name, and with "/.." it is the parent folder. The dotted and
    // doubled-slash rows that are true still end inside the trash.
    const Case cases[] = {
        {trash, true},
        {trash + "/files/X", true},
        {trash + "/", true},
        {trash + "/./files", true},
        {trash + "/files/../info", true},
        {trash + "//files", true},
        {volumeTrash + "/files/Y", true},
        {trash + "x", false},
        {trash + "/..", false},
        {home.path("Library/Caches/X").string(), false},
        {(volume / ".Trash-other/files/Y").string(), false},
        {(volume / "Y").string(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Trash::isInTrashFolder(c.path), c.inTrash) << c.path;
        EXPECT_EQ(Trash::isInTrashFolder(fs::path(c.path)), c.inTrash) << c.path;
    }
}

TEST_F(TrashTest, FoldersOutsideTheHomeAreWalkedFromTheirRootWithoutLinks) {
    const auto applications = home.roots().applications;
    const auto tool = home.writeFile((applications / "Tool.app/Contents/Helpers/helper").string(), "mine");
    const auto outside = home.writeFile((home.base() / "System/Helpers/helper").string(), "system");
    ASSERT_TRUE(Trash::moveToTrash(tool).moved());

    // A folder on the way swapped for a link to a folder outside.
    home.writeFile((applications / "Other.app/Contents/Helpers/helper").string(), "other");
    fs::remove_all(applications / "Other.app/Contents");
    // Going up twice from System/Helpers/helper gives System, so Other.app/Contents/Helpers/helper
    // now leads to the file outside.
    fs::create_directory_symlink(outside.parent_path().parent_path(), applications / "Other.app/Contents");
    const auto outcome = Trash::moveToTrash(applications / "Other.app/Contents/Helpers/helper");
    ASSERT_FALSE(outcome.moved());
    EXPECT_EQ(outcome.error->code, Trash::linkOnTheWay);
    EXPECT_EQ(readText(outside), "system");
    // The one "helper" is from the first move; a second item would have added a numbered name.
    EXPECT_EQ(namesIn(homeTrash() / "files"), (std::set<std::string>{"helper"}));
}

TEST_F(TrashTest, ARootReachedThroughALinkOfItsOwnStillWorks) {
    // The machine's own roots may be links (as /var is on a Mac); only links
    // below a root are refused.
    const auto realApplications = home.base() / "real-applications";
    fs::create_directories(realApplications);
    // The link takes the place of the applications root before anything is written below it, so
    // the item that follows lands in the real folder.
    fs::create_directory_symlink(realApplications, home.roots().applications);
    const auto item = home.writeFile((home.roots().applications / "Old.app/Contents/Info.plist").string(), "p");
    const auto outcome = Trash::moveToTrash(item);
    ASSERT_TRUE(outcome.moved()) << outcome.error->description;
    EXPECT_FALSE(fs::exists(realApplications / "Old.app/Contents/Info.plist"));
}

TEST_F(TrashTest, ANameWithNoWholeCharacterWithinTheLimitStillMoves) {
    // Continuation bytes only: no character boundary to cut at.
    const std::string name(255, '\x80');
    // The name has the full 255 bytes and must be cut to leave room for ".trashinfo". Stepping
    // back to the start of a character would go all the way to an empty name, so the test asks for
    // a name that is not empty and for two that differ.
    const auto first = home.writeFile("a/" + name, "1");
    const auto second = home.writeFile("b/" + name, "2");
    for (const auto& item : {first, second}) {
        const auto outcome = Trash::moveToTrash(item);
        ASSERT_TRUE(outcome.moved()) << outcome.error->description;
        EXPECT_FALSE(fs::exists(item));
        EXPECT_FALSE(outcome.trashedItem.filename().empty());
        EXPECT_TRUE(fs::exists(outcome.infoFile));
    }
    EXPECT_EQ(namesIn(homeTrash() / "files").size(), 2u);
    EXPECT_EQ(namesIn(homeTrash() / "info").size(), 2u);
}

TEST(TrashEncoding, PercentEncodesEverythingButUnreservedAndSlash) {
    // Encoding works byte by byte with capital hex digits, so the two-byte "é" becomes %C3%A9.
    // Slashes stay as separators, and a relative path stays relative, as the info files of a
    // volume need.
    const std::pair<std::string, std::string> cases[] = {
        {"/home/u/plain-name_1.~txt", "/home/u/plain-name_1.~txt"},
        {"/a b/c", "/a%20b/c"},
        {"/x/%#?&=+", "/x/%25%23%3F%26%3D%2B"},
        {"/caf\xC3\xA9", "/caf%C3%A9"},
        {"rel/ative", "rel/ative"},
    };
    for (const auto& [path, encoded] : cases) EXPECT_EQ(Trash::percentEncodedPath(path), encoded) << path;
}

}  // namespace

namespace {

// Reads the device and inode that tell one file from another under the same name. lstat describes
// a link itself, not its target. EXPECT is used because ASSERT cannot stand in a function that
// returns a value.
Trash::ExpectedItem identityOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return {static_cast<int32_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

TEST_F(TrashTest, MovesAnExpectedItemOnlyWhileItIsTheFileThatWasChecked) {
    const auto file = home.writeFile("Downloads/photo.jpg", "checked");
    const auto checked = identityOf(file);
    // Replaced by another file under the same name: the replacement exists
    // beside the original first, so it cannot share its inode.
    const auto replacement = home.writeFile("Downloads/photo.jpg.new", "replacement");
    // Renaming over an existing file replaces it, so the path now holds the replacement's inode
    // while "checked" still has the old one.
    fs::rename(replacement, file);

    const auto refused = Trash::moveToTrash(file, checked);
    ASSERT_FALSE(refused.moved());
    EXPECT_EQ(refused.error->code, Trash::replacedItem);
    EXPECT_EQ(readText(file), "replacement");
    EXPECT_FALSE(fs::exists(homeTrash() / "info" / "photo.jpg.trashinfo"));

    // With the identity read afresh the same path is accepted, which shows that the mismatch alone
    // caused the refusal.
    const auto moved = Trash::moveToTrash(file, identityOf(file));
    ASSERT_TRUE(moved.moved()) << moved.error->description;
    EXPECT_EQ(readText(moved.trashedItem), "replacement");
    EXPECT_FALSE(fs::exists(file));
}

// A move refused for permission names the folder that refused it, which
// is not always the item's own folder: one higher up the user may not
// search, the item itself (a folder moved elsewhere has its ".." rewritten),
// or the Trash's own folders. Nothing moves, and the Trash keeps no info
// file of it.
TEST_F(TrashTest, ARefusedMoveNamesTheFolderThatRefusedIt) {
    const auto shared = home.makeFolder("Shared");
    const auto locked = home.makeFolder("Shared/locked");
    const auto file = home.writeFile("Shared/locked/report.pdf", "report");
    const auto folder = home.makeFolder("Shared/locked/build");
    home.writeFile("Shared/locked/build/out.o", "o");
    ASSERT_TRUE(Trash::moveToTrash(home.writeFile("Shared/first", "x")).moved());  // the trash exists
    // PermissionCalls compares against paths the kernel has resolved, so the listed folders must
    // be resolved too. canonical throws for a missing path, which is why the trash had to be made
    // beforehand.
    const auto real = [](const fs::path& path) { return fs::canonical(path).string(); };
    const auto files = homeTrash() / "files";
    const auto info = homeTrash() / "info";
    const auto infoBefore = namesIn(info);

    // In the first row the walk to the item is refused, so the rename need not fail. In the others
    // the rename fails and accessAt points to the one folder listed as unwritable. In the last row
    // nothing is listed, so the item's own folder is expected.
    const struct {
        const char* name;
        fs::path item;
        std::set<std::string> unsearchable, unwritable;
        bool refuseRename;
        std::string refusedBy;
    } cases[] = {
        {"a folder higher up without search permission", file, {real(shared)}, {}, false, real(shared)},
        {"a read-only folder holding the item", file, {}, {real(locked)}, true, locked.string()},
        {"a read-only folder being moved", folder, {}, {real(folder)}, true, folder.string()},
        {"the Trash's files folder", file, {}, {real(files)}, true, files.string()},
        {"the Trash's info folder", file, {}, {real(info)}, true, info.string()},
        {"nothing says which: the item's folder", file, {}, {}, true, locked.string()},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        PermissionCalls calls;
        calls.unsearchable = testCase.unsearchable;
        calls.unwritable = testCase.unwritable;
        calls.refuseRename = testCase.refuseRename;
        const auto outcome = Trash::moveToTrash(testCase.item, calls);
        ASSERT_FALSE(outcome.moved());
        EXPECT_EQ(outcome.error->code, EACCES);
        // Normalising both sides evens out spellings such as doubled slashes, but does not resolve
        // links.
        EXPECT_EQ(fs::path(outcome.error->refusedBy).lexically_normal(),
                  fs::path(testCase.refusedBy).lexically_normal());
        EXPECT_TRUE(fs::exists(testCase.item));
        // The trash already holds the first item's info file, so the names are compared with those
        // from before and not with an empty set.
        EXPECT_EQ(namesIn(info), infoBefore);
    }
    // Other refusals name no folder.
    FailingCalls full;
    // A full disk is not a matter of permission, so the error carries its code without a folder.
    full.failRename = ENOSPC;
    const auto outcome = Trash::moveToTrash(file, full);
    ASSERT_FALSE(outcome.moved());
    EXPECT_TRUE(outcome.error->refusedBy.empty());
}

}  // namespace
