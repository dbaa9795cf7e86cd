/*
 * Checks the menu that shows or copies file locations, and the probe that decides whether the
 * program has full disk access. The menu tests swap the real desktop for a recorder, run the
 * handlers of the entries and compare what was recorded. The probe tests build a temporary home
 * with chosen files and folders and compare the verdict. One of them needs root, because it
 * repeats the probe in a child process under another user.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Utilities/FinderReveal.h"
#include "Utilities/PermissionChecker.h"
#include "support/TempHome.h"

using namespace vantorel;
using Kind = ScanRowMenuEntry::Kind;

namespace {

// Records what the desktop would have been asked to do.
struct RecordingDesktop : FinderReveal::Desktop {
    std::vector<std::string> revealed;
    std::vector<std::string> clipboard;
    void reveal(const std::filesystem::path& url) override { revealed.push_back(url.string()); }
    void setClipboardText(const std::string& text) override { clipboard.push_back(text); }
};

class FinderRevealTest : public ::testing::Test {
protected:
    void SetUp() override { FinderReveal::setDesktop(desktop); }
    // The desktop set in SetUp is shared beyond this fixture, so it is taken back here lest later
    // tests go on using this recorder.
    void TearDown() override { FinderReveal::setDesktop(nullptr); }

    fixtures::TempHome home;
    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
};

}  // namespace

TEST_F(FinderRevealTest, OneLocationGivesShowAndCopyPathActions) {
    // The path holds a "./" step on purpose: both actions must hand on the normalised form,
    // Library/Caches/a.
    const auto entries = FinderReveal::menuEntries({{home.path("Library/Caches/./a"), 10}});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, Kind::action);
    EXPECT_EQ(entries[0].title, "Show in File Manager");
    EXPECT_EQ(entries[1].kind, Kind::action);
    EXPECT_EQ(entries[1].title, "Copy Path");
    // The recorder holds exactly one reveal and one copy afterwards, so building the menu asked
    // nothing of the desktop; the handlers did.
    entries[0].handler();
    entries[1].handler();
    EXPECT_EQ(desktop->revealed, std::vector<std::string>{home.path("Library/Caches/a").string()});
    EXPECT_EQ(desktop->clipboard, std::vector<std::string>{home.path("Library/Caches/a").string()});
}

TEST_F(FinderRevealTest, SeveralLocationsAreListedLargestFirstWithSizes) {
    const auto five = home.path("Library/Caches/five");
    const auto unknown = home.path("Library/Logs/unknown");
    const auto two = home.path("Library/Caches/two");
    // Given out of order, to be listed by size. Units are decimal, so 2'000'000'000 reads "2 GB"
    // and 5'000'000 reads "5 MB"; the unknown size goes last and shows none.
    const auto entries = FinderReveal::menuEntries({{five, 5'000'000}, {unknown, std::nullopt}, {two, 2'000'000'000}});
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_EQ(entries[0].kind, Kind::submenu);
    EXPECT_EQ(entries[0].title, "Show in File Manager");
    std::vector<std::string> titles;
    for (const auto& entry : entries[0].entries) {
        EXPECT_EQ(entry.kind, Kind::action);
        titles.push_back(entry.title);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"~/Library/Caches/two \u2014 2 GB", "~/Library/Caches/five \u2014 5 MB",
                                                "~/Library/Logs/unknown"}));
    // Entry 1 is the second in sorted order, though this path was passed first, so the handler
    // must belong to the path and not to the input position.
    entries[0].entries[1].handler();
    EXPECT_EQ(desktop->revealed, std::vector<std::string>{five.string()});

    EXPECT_EQ(entries[1].title, "Copy Paths");
    entries[1].handler();
    // All paths go to the clipboard as one text, one per line, in the sorted order and without "~"
    // or sizes.
    EXPECT_EQ(desktop->clipboard,
              std::vector<std::string>{two.string() + "\n" + five.string() + "\n" + unknown.string()});
}

TEST_F(FinderRevealTest, EqualSizesKeepTheirOrderAndZeroSizesShowNoSize) {
    // A size of 0 and an unknown size rank equal, so b, a and c keep the order given, after the
    // one entry that has a size. A path outside the home folder is shown in full.
    const auto entries = FinderReveal::menuEntries(
        {{home.path("b"), 0}, {home.path("a"), std::nullopt}, {home.path("c"), 0}, {"/Volumes/X/d", 1}});
    ASSERT_EQ(entries.size(), 2u);
    std::vector<std::string> titles;
    for (const auto& entry : entries[0].entries) titles.push_back(entry.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"/Volumes/X/d \u2014 1 byte", "~/b", "~/a", "~/c"}));
}

TEST_F(FinderRevealTest, NoLocationsGiveNoEntriesAndEmptyCopiesLeaveTheClipboard) {
    EXPECT_TRUE(FinderReveal::menuEntries({}).empty());
    // An empty list must not reach the desktop at all, as setting an empty text would wipe what
    // the user had copied.
    FinderReveal::copyPaths({});
    EXPECT_TRUE(desktop->clipboard.empty());
    FinderReveal::copyText("brew uninstall x");
    EXPECT_EQ(desktop->clipboard, std::vector<std::string>{"brew uninstall x"});
}

TEST(ScanRowLocation, EqualityAndHashCoverBothFields) {
    const ScanRowLocation a{"/x", 5}, b{"/x", 5}, c{"/x", std::nullopt}, d{"/y", 5};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ScanRowLocation>{}(a), std::hash<ScanRowLocation>{}(b));
    EXPECT_NE(a, c);
    EXPECT_NE(a, d);
    // std::hash does not promise different values for different keys in general; this asks for it
    // to show that the size takes part in the hash.
    EXPECT_NE(std::hash<ScanRowLocation>{}(a), std::hash<ScanRowLocation>{}(c));
}

TEST(PermissionChecker, ProbesDatabasesFirstThenEveryFolder) {
    fixtures::TempHome home;
    // Called after the temporary home is made, since the expected paths lie inside it.
    const auto probes = PermissionChecker::Probes::standard();
    ASSERT_EQ(probes.privacyDatabases.size(), 2u);
    EXPECT_EQ(probes.privacyDatabases[0], home.path("Library/Application Support/com.apple.TCC/TCC.db"));
    EXPECT_EQ(probes.privacyDatabases[1], home.roots().library / "Application Support/com.apple.TCC/TCC.db");

    struct Case {
        const char* name;
        bool userDatabase, systemDatabase, safari, containers, applicationSupport;
        bool expected;
    };
    // Either database is enough by itself. Without one, all three folders are needed, and a single
    // missing folder turns the answer to no.
    const Case cases[] = {
        {"nothing readable", false, false, false, false, false, false},
        {"user database alone", true, false, false, false, false, true},
        {"system database alone", false, true, false, false, false, true},
        {"all three folders", false, false, true, true, true, true},
        {"Safari missing", false, false, false, true, true, false},
        {"Application Support missing", false, false, true, true, false, false},
    };
    for (const auto& c : cases) {
        // A new home for each row keeps the files of one case from deciding the next.
        fixtures::TempHome machine;
        const auto paths = PermissionChecker::Probes::standard();
        if (c.userDatabase) machine.writeFile(paths.privacyDatabases[0].string(), "db");
        if (c.systemDatabase) machine.writeFile(paths.privacyDatabases[1].string(), "db");
        if (c.safari) machine.makeFolder("Library/Safari");
        if (c.containers) machine.makeFolder("Library/Containers");
        if (c.applicationSupport) machine.writeFile("Library/Application Support/Foo/settings", "x");
        EXPECT_EQ(PermissionChecker(paths).hasFullDiskAccess(), c.expected) << c.name;
    }
}

TEST(PermissionChecker, ListingNeedsAFolderThatOpens) {
    fixtures::TempHome home;
    EXPECT_TRUE(PermissionChecker::canList(home.makeFolder("empty")));
    // A plain file cannot be listed although it can be opened for reading, as checked two lines
    // below.
    EXPECT_FALSE(PermissionChecker::canList(home.writeFile("file", "x")));
    EXPECT_FALSE(PermissionChecker::canList(home.path("missing")));
    EXPECT_TRUE(PermissionChecker::canOpenForReading(home.path("file")));
    EXPECT_FALSE(PermissionChecker::canOpenForReading(home.path("missing")));
}

TEST(PermissionChecker, AFolderThatRefusesAccessCannotBeListed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    fixtures::TempHome home;
    const auto open = home.makeFolder("open");
    // Gets mode 0700 below, which shuts out everyone but its owner and root.
    const auto closed = home.makeFolder("closed");
    home.writeFile("closed/secret", "x");
    ::chmod(closed.c_str(), 0700);
    // The fixture's own folders (and only those) become passable for others.
    for (auto folder = home.home(); folder != home.base().parent_path(); folder = folder.parent_path())
        ::chmod(folder.c_str(), 0755);
    // Root lists anything, so the probe runs as an unprivileged user.
    auto listsAsNobody = [](const std::filesystem::path& folder) {
        // Root cannot be regained once setuid has given it up, so this happens in a child process
        // and the test itself stays root.
        const pid_t child = ::fork();
        if (child == 0) {
            // The group is changed first, because after setuid the process would no longer have
            // the right to do it. Exit code 2 keeps a failure here apart from the two answers of
            // the probe. _exit skips destructors and exit handlers, so the child does not clean up
            // objects that the parent still uses.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            ::_exit(PermissionChecker::canList(folder) ? 1 : 0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // 1 means listed, 0 refused, 2 that the user could not be changed, and -1 that the child
        // did not exit normally.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(listsAsNobody(open), 1);
    EXPECT_EQ(listsAsNobody(closed), 0);
}

TEST(PermissionChecker, PlatformWithoutAGateReportsFullAccess) {
    fixtures::TempHome home;  // no database and no probe folder: the probe alone would say no
    // With probes passed in, the probe decides on every platform, and here it finds nothing.
    EXPECT_FALSE(PermissionChecker(PermissionChecker::Probes::standard()).hasFullDiskAccess());
    // Without arguments the platform counts too: where access is gated the probe says no, and
    // elsewhere the answer is yes, hence the negation.
    EXPECT_EQ(PermissionChecker().hasFullDiskAccess(), !PermissionChecker::platformGatesAccess());
}
