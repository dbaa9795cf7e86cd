/*
 * Checks the parts the helper is built from: the idle countdown, the user lookup, the opening of
 * folders without following links, and the rules by file type and link count. The countdown tests
 * collect the scheduled checks and run them by hand, so nothing waits for a clock. The folder
 * tests tell one refusal from another by errno.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <vector>

#include "HelperTestSupport.h"
#include "Services/PrivilegedHelper/HelperSupport.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

// Once the tracker has gone idle it stays that way: a new hold is refused, and a release after
// that must not trigger a second exit.
TEST(HelperIdleTracker, ExitsOnceAfterAFullIntervalWithoutHolds) {
    ManualIdleTracker schedule;
    auto& tracker = schedule.tracker;
    tracker.start();
    ASSERT_EQ(schedule.intervals, std::vector<double>{30});
    schedule.runAll();
    EXPECT_EQ(schedule.idleCalls, 1);
    EXPECT_FALSE(tracker.acquire());
    tracker.release();
    schedule.runAll();
    EXPECT_EQ(schedule.idleCalls, 1);
}

// Two checks are pending at the first runAll, one from start and one from the first release.
// Neither may end in idle while the second hold lasts; only the check armed by the last release
// does.
TEST(HelperIdleTracker, AHoldTakenMeanwhileMakesThePendingCheckStale) {
    ManualIdleTracker schedule;
    auto& tracker = schedule.tracker;
    tracker.start();
    ASSERT_TRUE(tracker.acquire());
    tracker.release();               // arms a second check
    ASSERT_TRUE(tracker.acquire());  // ... which this hold makes stale too
    schedule.runAll();
    EXPECT_EQ(schedule.idleCalls, 0);
    tracker.release();
    schedule.runAll();
    EXPECT_EQ(schedule.idleCalls, 1);
}

// Without start() nothing is pending at first, so the single check seen at the end comes from the
// second release.
TEST(HelperIdleTracker, OnlyTheLastOfTwoConnectionsArmsACheck) {
    ManualIdleTracker schedule;
    auto& tracker = schedule.tracker;
    ASSERT_TRUE(tracker.acquire());
    ASSERT_TRUE(tracker.acquire());
    tracker.release();
    EXPECT_TRUE(schedule.pending.empty());
    tracker.release();
    EXPECT_EQ(schedule.pending.size(), 1u);
    schedule.runAll();
    EXPECT_EQ(schedule.idleCalls, 1);
}

TEST(UserRecord, UnknownUserIsNone) {
    EXPECT_FALSE(UserRecord::lookUp(3'999'999'999u).has_value());
    const auto root = UserRecord::lookUp(0);
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->name, "root");
    EXPECT_EQ(root->primaryGID, 0u);
}

TEST(HelperDirectory, RefusesMalformedPathsBeforeTouchingTheFileSystem) {
    for (const char* path : {"relative/folder", "/tmp/./x", "/tmp/../tmp", "/tmp//x", ""}) {
        // A value the call would not produce here, so that EINVAL afterwards must have been set by
        // the call itself.
        errno = EBUSY;
        EXPECT_FALSE(HelperDirectory::openWithoutFollowingSymlinks(path).valid()) << path;
        EXPECT_EQ(errno, EINVAL) << path;
    }
}

// A link is refused with ELOOP both in the middle of a path and at its end, apart from ENOTDIR for
// a plain file and ENOENT for a missing name.
TEST(HelperDirectory, OpensRealFoldersAndRefusesALinkAnywhereOnTheWay) {
    fixtures::TempHome home;
    home.makeFolder("Library/Caches/inner");
    home.makeSymlink("Linked", home.path("Library"));
    home.writeFile("file");

    EXPECT_TRUE(HelperDirectory::openWithoutFollowingSymlinks("/").valid());
    EXPECT_TRUE(HelperDirectory::openWithoutFollowingSymlinks(home.path("Library/Caches/inner")).valid());
    errno = 0;
    EXPECT_FALSE(HelperDirectory::openWithoutFollowingSymlinks(home.path("Linked/Caches")).valid());
    EXPECT_EQ(errno, ELOOP);
    EXPECT_FALSE(HelperDirectory::openWithoutFollowingSymlinks(home.path("Linked")).valid());
    EXPECT_EQ(errno, ELOOP);
    EXPECT_FALSE(HelperDirectory::openWithoutFollowingSymlinks(home.path("file")).valid());
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_FALSE(HelperDirectory::openWithoutFollowingSymlinks(home.path("missing")).valid());
    EXPECT_EQ(errno, ENOENT);
}

// Two separate questions: may an item of this kind be moved, and may its owner be changed when it
// is met inside a moved folder? A symbolic link gets no for the first and yes for the second.
TEST(HelperLinkPolicy, RefusesByTypeAndLinkCount) {
    struct Case {
        mode_t type;
        nlink_t links;
        bool appPath;
        std::optional<int> refusal;
        bool mayChangeOwner;
    };
    // A folder's link count can grow with its subfolders, so 40 is no reason to refuse it, while 2
    // on a regular file means a second name. The app flag demands a folder.
    const Case cases[] = {
        {S_IFREG, 1, false, std::nullopt, true},
        {S_IFREG, 2, false, EMLINK, false},
        {S_IFDIR, 40, false, std::nullopt, true},
        {S_IFDIR, 2, true, std::nullopt, true},
        {S_IFREG, 1, true, HelperLinkPolicy::typeRefusal, true},
        {S_IFLNK, 1, false, HelperLinkPolicy::typeRefusal, true},
        {S_IFSOCK, 1, false, HelperLinkPolicy::typeRefusal, true},
        {S_IFIFO, 1, false, HelperLinkPolicy::typeRefusal, true},
        {S_IFCHR, 1, false, HelperLinkPolicy::typeRefusal, false},
        {S_IFBLK, 1, false, HelperLinkPolicy::typeRefusal, false},
    };
    for (const auto& c : cases) {
        // Permission bits are mixed in, so the policy has to pick the type out of the full mode.
        EXPECT_EQ(HelperLinkPolicy::refusal(c.type | 0644, c.links, c.appPath), c.refusal) << std::oct << c.type;
        EXPECT_EQ(HelperLinkPolicy::mayChangeOwner(c.type | 0644, c.links), c.mayChangeOwner) << std::oct << c.type;
    }
}

}  // namespace
