/*
 * Drives the move service against real files in a temporary home and compares the outcome it
 * returns with what is then on disk. The fixture gives the service two lambdas: one records each
 * approval request and returns an answer set by the test, the other knows a single user. A test
 * lays out files, calls move with their paths and checks owners, trash entries and restore
 * records. Files are made as root and handed to another uid, so the suite has to run as root.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fmt/format.h>
#include <sched.h>
#include <climits>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "Services/PrivilegedHelper/HelperService.h"
#include "HelperTestSupport.h"
#include "Platform/Trash.h"
#include "Utilities/ProcessRunner.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace vantorel::KestroHelperProtocol;
namespace fs = std::filesystem;

namespace {

// Member order matters: the service is built last, from the idle tracker above it, and is
// destroyed first. Its lambdas read the other members through `this` when they are called, so a
// test may change the approval answer or the user's home after construction and the service sees
// the new value.
class HelperServiceTest : public ::testing::Test {
protected:
    // Differs from root, so a file the service handed over (4242) can be told from one it left
    // alone (0).
    static constexpr uid_t user = 4242;
    static constexpr gid_t group = 4343;

    void SetUp() override { makeTrash(home.home()); }

    // Takes the home as an argument because some tests move userHome to another folder after SetUp
    // and need a second trash there.
    static void makeTrash(const fs::path& userHome) {
        const fs::path trash = userHome / ".local/share/Trash";
        fs::create_directories(trash / "files");
        fs::create_directories(trash / "info");
        // The folders are created by root. Without this handover each test would meet a trash the
        // service refuses as somebody else's.
        for (const auto& folder : {trash, trash / "files", trash / "info"}) giveToUser(folder);
    }

    // lchown changes a link itself and not its target. A failed assertion returns from this helper
    // only, so the calling test carries on.
    static void giveToUser(const fs::path& path) { ASSERT_EQ(::lchown(path.c_str(), user, group), 0) << path; }

    // The start time is an arbitrary mark: the approval lambda expects the same 77, which shows
    // that the peer reaches the approval step with it intact.
    HelperPeer peer(uid_t uid = user) const {
        HelperPeer peer;
        peer.pid = ::getpid();
        peer.uid = uid;
        peer.gid = group;
        peer.startTime = 77;
        return peer;
    }

    // The default authorization has the 32 bytes the service requires; 31 or 33 are refused before
    // anyone is asked.
    MoveOutcome move(const std::vector<std::string>& paths,
                     const std::optional<std::string>& authorization = std::string(32, 'x')) {
        return service.performMove(peer(), paths, authorization);
    }

    // Both helpers build on userHome at the time of the call, so they follow a test that changes
    // it.
    fs::path trash(std::string_view relative) const { return userHome / ".local/share/Trash" / relative; }
    std::string caches(std::string_view name) const {
        return (userHome / "Library/Caches").string() + "/" + std::string(name);
    }

    fixtures::TempHome home;
    fs::path userHome = home.home();
    ManualIdleTracker idle;
    int approvals = 0;
    std::vector<std::string> approvedPaths;
    HelperMoveRefusal approvalAnswer = HelperMoveRefusal::accepted;
    HelperService service{idle.tracker,
                          {[this](const HelperPeer& asking, const std::vector<std::string>& paths) {
                               EXPECT_EQ(asking.startTime, 77u);
                               ++approvals;
                               approvedPaths = paths;
                               return approvalAnswer;
                           },
                           [this](std::uint32_t uid) -> std::optional<UserRecord> {
                               // A uid without a record ends in an invalidPeer refusal.
                               if (uid != user) return std::nullopt;
                               return UserRecord{"tester", group, userHome};
                           }}};
};

// The whole successful path: approval, rename into the trash, handover of the tree and a restore
// record.
TEST_F(HelperServiceTest, MovesAnApprovedItemIntoTheUsersTrashAndGivesItToThem) {
    home.writeFile("Library/Caches/victim/inner/data", "bytes");
    // If the handover followed links, it would give this system file to the test user; the owner
    // is compared before and after to show that it does not.
    home.makeSymlink("Library/Caches/victim/link", "/etc/passwd");
    struct stat before {};
    ASSERT_EQ(::stat("/etc/passwd", &before), 0);

    const auto outcome = move({caches("victim")});

    // The fields in order: moved paths, moved paths whose ownership is incomplete, failure codes
    // by path, and the refusal of the request as a whole.
    EXPECT_EQ(outcome, (MoveOutcome{{caches("victim")}, {}, {}, HelperMoveRefusal::accepted}));
    EXPECT_EQ(approvals, 1);
    EXPECT_EQ(approvedPaths, std::vector<std::string>{caches("victim")});  // the dialog names what moves
    EXPECT_FALSE(fs::exists(caches("victim")));
    for (const char* item : {"files/victim", "files/victim/inner", "files/victim/inner/data", "files/victim/link",
                             "info/victim.trashinfo"}) {
        struct stat status {};
        // lstat, so that for files/victim/link the owner of the link itself is judged, not that of
        // its target.
        ASSERT_EQ(::lstat(trash(item).c_str(), &status), 0) << item;
        EXPECT_EQ(status.st_uid, user) << item;
        EXPECT_EQ(status.st_gid, group) << item;
    }
    struct stat after {};
    ASSERT_EQ(::stat("/etc/passwd", &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);  // the link's target is untouched
    // Only the text up to the date is compared, since the date depends on when the test runs.
    const std::string info = readText(trash("info/victim.trashinfo"));
    EXPECT_TRUE(
        info.starts_with("[Trash Info]\nPath=" + Trash::percentEncodedPath(caches("victim")) + "\nDeletionDate="))
        << info;
    idle.runAll();  // the request gave its hold back
    EXPECT_EQ(idle.idleCalls, 1);
}

// An item that cannot move gets a code of its own, while the request as a whole still counts as
// accepted.
TEST_F(HelperServiceTest, RefusesPerPathByTypeLinksAndLocation) {
    home.writeFile("Library/Caches/target");
    home.makeSymlink("Library/Caches/link", home.path("Library/Caches/target"));
    home.writeFile("Library/Caches/twice");
    // A second name outside the folder raises the link count to 2, which is what EMLINK reports.
    // Handing such a file over would change its owner under the other name too.
    ASSERT_EQ(::link(caches("twice").c_str(), home.path("elsewhere").c_str()), 0);
    // A plain file with an application's name: a path ending in .app has to be a folder.
    home.writeFile("Library/Caches/X.app");
    home.writeFile("Documents/private");
    ASSERT_EQ(::mkfifo(caches("fifo").c_str(), 0600), 0);

    const auto outcome = move({caches("link"), caches("twice"), caches("X.app"), caches("fifo"), caches("missing"),
                               home.path("Documents/private").string()});

    EXPECT_TRUE(outcome.moved.empty());
    EXPECT_EQ(outcome.refusal, HelperMoveRefusal::accepted);
    // The codes mix errno values with the helper's own: typeRefusal for a kind of item it does not
    // move, outsideAllowedLocations for a path under none of its roots.
    const std::map<std::string, int> expected{{caches("link"), ELOOP},
                                              {caches("twice"), EMLINK},
                                              {caches("X.app"), HelperLinkPolicy::typeRefusal},
                                              {caches("fifo"), HelperLinkPolicy::typeRefusal},
                                              {caches("missing"), ENOENT},
                                              {home.path("Documents/private").string(), outsideAllowedLocations}};
    EXPECT_EQ(outcome.failureCodes, expected);
    EXPECT_TRUE(fs::is_symlink(caches("link")));
    EXPECT_TRUE(fs::exists(caches("twice")));
    EXPECT_TRUE(fs::is_empty(trash("files")));
    // A refused item must leave no restore record behind either, or a file manager would offer to
    // restore something that never moved.
    EXPECT_TRUE(fs::is_empty(trash("info")));
}

// A clash is settled by a number before the extension. The first folder stays Example.app and the
// second becomes Example 1.app. The third finds Example 2.app taken and becomes Example 3.app.
TEST_F(HelperServiceTest, NamesClashingItemsLikeTheTrashDoesAndNeverReplaces) {
    home.makeFolder("Library/Caches/Example.app");
    home.makeFolder("Library/Application Support/Example.app");
    home.makeFolder("Library/Logs/Example.app");
    // Placed in files without a record in info, so a search for a free name that looked at the
    // records alone would miss it.
    home.writeFile(trash("files/Example 2.app").string(), "already trashed");

    const auto outcome = move({caches("Example.app"), home.path("Library/Application Support/Example.app").string(),
                               home.path("Library/Logs/Example.app").string(), caches("Example.app")});

    // Four paths were sent, but the first and last are the same. Handled twice, the repeat would
    // fail as missing, since the first pass has already moved the folder away.
    EXPECT_EQ(outcome.moved.size(), 3u);
    EXPECT_TRUE(outcome.failureCodes.empty());  // the repeated path is one item
    EXPECT_TRUE(fs::is_directory(trash("files/Example.app")));
    EXPECT_TRUE(fs::is_directory(trash("files/Example 1.app")));
    EXPECT_TRUE(fs::is_regular_file(trash("files/Example 2.app")));
    EXPECT_TRUE(fs::is_directory(trash("files/Example 3.app")));
    EXPECT_TRUE(fs::exists(trash("info/Example 3.app.trashinfo")));
    EXPECT_FALSE(fs::exists(trash("info/Example 2.app.trashinfo")));
}

// An entry's record is named after it with .trashinfo added, 10 bytes more. With 255 bytes allowed
// for a file name, an entry can have at most 245.
TEST_F(HelperServiceTest, NamesTooLongForTheirRestoreRecordMoveUnderAShorterEntryAndRestoreByIt) {
    // 246 is the first length whose record name no longer fits, and 255 is the longest name a file
    // can have at all.
    const struct {
        const char* folder;
        std::size_t length;
        char letter;
    } items[] = {
        {"Library/Caches", 246, 'a'},
        {"Library/Caches", 255, 'b'},
        {"Library/Caches", 250, 'n'},
        {"Library/Logs", 250, 'n'},  // the same name again: a second, numbered entry
    };
    std::vector<std::string> paths;
    for (const auto& item : items) {
        // The content names the folder and the length, such as "Library/Logs250", so the two files
        // with the same name can be told apart after the restore.
        const auto path = home.writeFile(std::string(item.folder) + "/" + std::string(item.length, item.letter),
                                         std::string(item.folder) + std::to_string(item.length));
        paths.push_back(path.string());
    }

    const auto outcome = move(paths);

    EXPECT_EQ(outcome, (MoveOutcome{paths, {}, {}, HelperMoveRefusal::accepted}));
    std::set<std::string> entries;
    for (const auto& info : fs::directory_iterator(trash("info"))) {
        const std::string name = info.path().filename().string();
        EXPECT_LE(name.size(), std::size_t{NAME_MAX}) << name;
        // stem() drops the last extension, .trashinfo, and leaves the entry name that must exist
        // in files.
        const std::string entry = info.path().stem().string();
        EXPECT_TRUE(fs::exists(trash("files") / entry)) << entry;
        entries.insert(entry);
    }
    // A set holds each name once, so equal sizes mean that no two items were given the same entry.
    EXPECT_EQ(entries.size(), paths.size());
    // The first name of 250 letters is cut to 245. The second has to give up two more for its "
    // 1": 243 + 2 = 245.
    EXPECT_TRUE(entries.contains(std::string(245, 'n')) && entries.contains(std::string(243, 'n') + " 1"));

    // A file manager's restore finds each by its info file and puts it back.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // The restore tool lists what was trashed from the given path and asks for an index; the
        // piped 0 picks the first. The path is passed as $1 and not pasted into the script, so the
        // shell does not interpret it. The environment points the tool at the test's trash instead
        // of the real one.
        const auto restored =
            ProcessRunner::run("/bin/sh", {"-c", "printf '0\\n' | trash-restore \"$1\"", "sh", paths[i]}, 60,
                               ProcessRunner::Environment{{"PATH", "/usr/bin:/bin"},
                                                          {"HOME", userHome.string()},
                                                          {"XDG_DATA_HOME", (userHome / ".local/share").string()}});
        ASSERT_TRUE(restored && restored->status == 0) << (restored ? restored->stderr : "sh did not start");
        EXPECT_EQ(readText(paths[i]), std::string(items[i].folder) + std::to_string(items[i].length))
            << restored->stdout;
    }
    EXPECT_TRUE(fs::is_empty(trash("files")));
    EXPECT_TRUE(fs::is_empty(trash("info")));
}

// One inode has one owner, whatever its number of names. Handing over the linked file would
// therefore also hand over "outside", which was not part of the move.
TEST_F(HelperServiceTest, AFileWithASecondLinkInsideAMovedFolderKeepsItsOwner) {
    home.writeFile("Library/Caches/shared/linked", "x");
    home.writeFile("Library/Caches/shared/plain", "y");
    ASSERT_EQ(::link(caches("shared/linked").c_str(), home.path("outside").c_str()), 0);

    const auto outcome = move({caches("shared")});

    EXPECT_EQ(outcome.moved, std::vector<std::string>{caches("shared")});
    // The folder is in both lists: it did move, but something inside it kept its old owner.
    EXPECT_EQ(outcome.ownershipIncomplete, std::vector<std::string>{caches("shared")});
    struct stat linked {
    }, plain{}, folder{};
    ASSERT_EQ(::lstat(trash("files/shared/linked").c_str(), &linked), 0);
    ASSERT_EQ(::lstat(trash("files/shared/plain").c_str(), &plain), 0);
    ASSERT_EQ(::lstat(trash("files/shared").c_str(), &folder), 0);
    EXPECT_EQ(linked.st_uid, 0u);
    EXPECT_EQ(plain.st_uid, user);
    EXPECT_EQ(folder.st_uid, user);
}

// A wide tree is shared among walkers, one a processor the helper may run
// on; each item is judged as one walker alone would judge it.
TEST_F(HelperServiceTest, AWideFolderIsReownedBySeveralWalkersWithEveryCheckKept) {
    // Counts the processors this process may run on, which can be fewer than the machine has,
    // because the expected number of walkers is derived from that count.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const auto processors = static_cast<std::size_t>(CPU_COUNT(&allowed));
    constexpr int folders = 12;
    constexpr int deep = 70;  // past the descriptors one walker keeps open
    for (int i = 0; i < folders; ++i) {
        home.writeFile(fmt::format("Library/Caches/wide/d{}/a", i), "a");
        home.writeFile(fmt::format("Library/Caches/wide/d{}/inner/b", i), "b");
    }
    home.writeFile("Library/Caches/wide/top", "t");
    ASSERT_EQ(::link(caches("wide/d3/a").c_str(), home.path("outside").c_str()), 0);
    // The chain hangs below one of the twelve folders, so one branch is far deeper than the others
    // while the tree is shared out.
    fs::path chain = caches("wide/d5/inner");
    for (int level = 0; level < deep; ++level) chain /= "c";
    fs::create_directories(chain);
    home.writeFile((chain / "end").string(), "e");

    // O_PATH gives a handle that names the folder without opening it for reading, and O_NOFOLLOW
    // keeps a link in its place from being followed to its target.
    const Descriptor item(::open(caches("wide").c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    ASSERT_TRUE(item.valid());
    const auto walk = HelperMoves::chownTree(item.get(), user, group);

    EXPECT_FALSE(walk.complete);  // the file with a second link kept its owner
    // One walker for each usable processor, at most eight: 4 processors give 4 walkers, 16 give 8.
    EXPECT_EQ(walk.walkers, std::min<std::size_t>(processors, 8));
    std::size_t reowned = 0;
    // The iterator yields what lies below the folder but not the folder itself, which is therefore
    // checked separately at the end.
    for (auto it = fs::recursive_directory_iterator(caches("wide")); it != fs::recursive_directory_iterator(); ++it) {
        struct stat status {};
        ASSERT_EQ(::lstat(it->path().c_str(), &status), 0);
        if (it->path() == caches("wide/d3/a")) {
            EXPECT_EQ(status.st_uid, 0u);
            continue;
        }
        EXPECT_EQ(status.st_uid, user) << it->path();
        EXPECT_EQ(status.st_gid, group) << it->path();
        ++reowned;
    }
    // Each of the 12 folders counts itself, a, inner and b, which makes 48. Then come top, the 70
    // chain folders and end, less the linked file that was skipped: 48 + 1 + 70 + 1 - 1 = 119.
    EXPECT_EQ(reowned, std::size_t{folders * 4 + 1 + deep + 1 - 1});
    struct stat top {};
    ASSERT_EQ(::lstat(caches("wide").c_str(), &top), 0);
    EXPECT_EQ(top.st_uid, user);
}

// No single path can name the bottom of this tree, since it would exceed the system's path limit.
// The move and the change of owner have to work from open folders, and a walk that recursed once
// for each level would risk the stack.
TEST_F(HelperServiceTest, AHundredThousandLevelFolderMovesAndIsReowned) {
    constexpr int depth = 100'000;
    // In memory where the machine offers it: a disk that discards freed
    // blocks makes removing a hundred thousand folders take minutes.
    const MemoryFolder scratch;
    // The user lookup returns userHome as it is at the time of the request, so from here on the
    // service works in the scratch folder.
    userHome = scratch.path() / "home";
    fs::create_directories(userHome / "Library/Caches");
    makeTrash(userHome);
    makeDeepChain(caches("deep"), depth);

    const auto outcome = move({caches("deep")});

    EXPECT_EQ(outcome.moved, std::vector<std::string>{caches("deep")});
    EXPECT_TRUE(outcome.ownershipIncomplete.empty());
    // The helper returns -1 as the owner when two levels or the leaf differ, so this one
    // comparison covers the whole chain.
    EXPECT_EQ(deepChainOwners(trash("files/deep")), (std::pair<int, uid_t>{depth, user}));
    // Taken down level by level here, so that the scratch folder's own clean-up has no deep tree
    // left to walk.
    removeDeepChain(trash("files/deep"));
}

// A rename cannot cross file systems and fails with EXDEV. That code must be reported as it is,
// with the item still in place, instead of a copy and delete.
TEST_F(HelperServiceTest, AnItemOnAnotherFileSystemIsNeverCopied) {
    const MemoryFolder scratch;
    struct stat memory {
    }, disk{};
    ASSERT_EQ(::stat(scratch.path().c_str(), &memory), 0);
    ASSERT_EQ(::stat(home.base().c_str(), &disk), 0);
    // The scratch folder falls back to the ordinary temporary folder, and both may then be on one
    // device, where the rename would succeed and prove nothing.
    if (memory.st_dev == disk.st_dev) GTEST_SKIP() << "no second file system here: /dev/shm is not in memory";
    userHome = scratch.path() / "home";
    makeTrash(userHome);
    const std::string daemon = home.writeFile((home.roots().library / "LaunchDaemons/com.example.plist").string());

    const auto outcome = move({daemon});

    EXPECT_EQ(outcome.failureCodes, (std::map<std::string, int>{{daemon, EXDEV}}));
    EXPECT_TRUE(fs::exists(daemon));
    EXPECT_TRUE(fs::is_empty(trash("files")));
    EXPECT_TRUE(fs::is_empty(trash("info")));
}

// Documents alone would earn a failure code in an accepted request. Sending it along shows that a
// refusal of the whole request drops such codes.
TEST_F(HelperServiceTest, RefusalsMoveNothingAndCarryNoPerPathData) {
    home.makeFolder("Library/Caches/victim");
    // `answer` is what the approval lambda returns, `refusal` what the caller must get, and
    // `approvals` how often the lambda may be asked.
    struct Case {
        const char* name;
        std::optional<std::string> authorization;
        HelperMoveRefusal answer;
        HelperMoveRefusal refusal;
        int approvals;
    };
    // A missing authorization and one of the wrong length end in different refusals, both without
    // asking. In the last two cases the answer of the approval step is passed on unchanged.
    const Case cases[] = {
        {"no authorization", std::nullopt, HelperMoveRefusal::accepted, HelperMoveRefusal::notAdministrator, 0},
        {"31 bytes", std::string(31, 'x'), HelperMoveRefusal::accepted, HelperMoveRefusal::approvalUnavailable, 0},
        {"33 bytes", std::string(33, 'x'), HelperMoveRefusal::accepted, HelperMoveRefusal::approvalUnavailable, 0},
        {"denied", std::string(32, 'x'), HelperMoveRefusal::notAdministrator, HelperMoveRefusal::notAdministrator, 1},
        {"no polkit", std::string(32, 'x'), HelperMoveRefusal::approvalUnavailable,
         HelperMoveRefusal::approvalUnavailable, 1},
    };
    for (const auto& c : cases) {
        // The counter belongs to the fixture and would otherwise add up over the cases.
        approvals = 0;
        approvalAnswer = c.answer;
        const auto outcome = move({caches("victim"), home.path("Documents").string()}, c.authorization);
        EXPECT_EQ(outcome, (MoveOutcome{{}, {}, {}, c.refusal})) << c.name;
        EXPECT_EQ(approvals, c.approvals) << c.name;
        EXPECT_TRUE(fs::exists(caches("victim"))) << c.name;
    }
}

// With no path left that could move, there is nothing to approve, and the request is accepted with
// a code for each path.
TEST_F(HelperServiceTest, PathsOutsideEveryLocationNeedNoApproval) {
    home.makeFolder("Documents/mine");
    const auto outcome = move({home.path("Documents/mine").string(), "/etc/passwd"});
    EXPECT_EQ(
        outcome,
        (MoveOutcome{
            {}, {}, {{home.path("Documents/mine").string(), -1}, {"/etc/passwd", -1}}, HelperMoveRefusal::accepted}));
    EXPECT_EQ(approvals, 0);
}

// The lookup lambda knows neither uid. The count of 0 shows that the peer is judged before anyone
// is asked for approval.
TEST_F(HelperServiceTest, RootAndUnknownUsersAreInvalidPeers) {
    home.makeFolder("Library/Caches/victim");
    for (uid_t uid : {uid_t{0}, uid_t{4243}}) {
        const auto outcome = service.performMove(peer(uid), {caches("victim")}, std::string(32, 'x'));
        EXPECT_EQ(outcome.refusal, HelperMoveRefusal::invalidPeer) << uid;
    }
    EXPECT_EQ(approvals, 0);
    EXPECT_TRUE(fs::exists(caches("victim")));
}

// Each case spoils one property of a good trash and then repairs it, so a case fails for its own
// reason only. The successful move at the end shows that the repairs were complete.
TEST_F(HelperServiceTest, ATrashThatIsALinkOrSomeoneElsesIsInvalid) {
    home.makeFolder("Library/Caches/victim");
    // The empty name leaves a trailing slash, which suits the folder itself. The link below is
    // made and removed through home.path, whose result has no such slash.
    const fs::path real = trash("");
    const fs::path moved = home.path("RealTrash");
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::function<void()> restore;
    };
    const Case cases[] = {
        {"Trash is root's", [&] { ASSERT_EQ(::lchown(real.c_str(), 0, 0), 0); }, [&] { giveToUser(real); }},
        {"files is another user's", [&] { ASSERT_EQ(::lchown(trash("files").c_str(), 4243, 0), 0); },
         [&] { giveToUser(trash("files")); }},
        {"Trash is a link",
         [&] {
             // The link leads to the user's own intact trash, so nothing but the link can be the
             // cause of the refusal.
             fs::rename(real, moved);
             fs::create_symlink(moved, home.path(".local/share/Trash"));
         },
         [&] {
             fs::remove(home.path(".local/share/Trash"));
             fs::rename(moved, home.path(".local/share/Trash"));
         }},
        {"info is missing", [&] { fs::remove(trash("info")); },
         [&] {
             // Created anew by root, so it has to be given to the user again before the trash
             // counts as valid.
             fs::create_directory(trash("info"));
             giveToUser(trash("info"));
         }},
    };
    for (const auto& c : cases) {
        c.spoil();
        EXPECT_EQ(move({caches("victim")}).refusal, HelperMoveRefusal::invalidTrash) << c.name;
        c.restore();
    }
    EXPECT_EQ(approvals, 0);
    EXPECT_EQ(move({caches("victim")}).moved.size(), 1u);
}

// Some systems keep homes behind a link that root made. Such a link is resolved before the trash
// path is built, while one that belongs to the user is left in the path as written.
TEST_F(HelperServiceTest, AHomeBehindARootOwnedLinkIsResolvedFirst) {
    home.makeFolder("var/home/tester");
    fs::create_symlink(home.path("var/home"), home.path("linkedhome"));
    EXPECT_EQ(HelperService::trashFolder(home.path("linkedhome/tester")),
              home.path("var/home/tester/.local/share/Trash"));
    // The same link with a new owner: the owner alone decides whether it is resolved.
    ASSERT_EQ(::lchown(home.path("linkedhome").c_str(), user, group), 0);
    EXPECT_EQ(HelperService::trashFolder(home.path("linkedhome/tester")),
              home.path("linkedhome/tester/.local/share/Trash"));
}

}  // namespace
