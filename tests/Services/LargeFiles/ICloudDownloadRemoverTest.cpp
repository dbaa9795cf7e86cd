/*
 * Checks how iCloud downloads are removed: first the remover against in-memory fakes, then the
 * live evictor on real files. The first fixture hands the remover callbacks for file state,
 * eviction, open-file listing, clock and waiting, so a test steers a run by changing the fixture's
 * fields and then reads the report and the counters. Those callbacks capture the fixture or a
 * test's locals by reference, so a remover must not outlive them. The second fixture works in a
 * temporary home and compares stat results from before and after an eviction.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <sys/stat.h>

#include "Platform/CloudItemState.h"
#include "Services/LargeFiles/ICloudDownloadRemover.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace vantorel::fixtures;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The now callbacks return this same instant, so a file dated removerNow - 1h is exactly an hour
// old in any run.
const Date removerNow{std::chrono::seconds{1'800'000'000}};

// Builds a state that passes the remover's rules, so a test can spoil one field and expect one
// particular refusal. The date lies an hour back because a change 10 seconds old is refused as
// possibly still syncing.
ICloudDownloadState evictable(int64_t allocated = 4096) {
    ICloudDownloadState state;
    state.isRegularFile = state.isUbiquitous = state.isUploaded = state.isDownloadedAndCurrent = true;
    state.isSystemRemovable = true;
    state.allocatedBytes = allocated;
    state.modified = removerNow - 1h;
    return state;
}

// Fake file states, evictions, listing and waits around one remover.
class DownloadRemoval : public ::testing::Test {
protected:
    const fs::path home = "/Users/tester";
    std::map<std::string, std::optional<ICloudDownloadState>> states;
    std::vector<std::string> evicted;
    std::function<void(const std::string&)> onEvict = [this](const std::string& path) {
        states[path]->allocatedBytes = 0;
    };
    // What listOpenFiles hands back; nullopt stands for a listing that could not be taken, which
    // keeps files from being evicted.
    std::optional<std::string> listing = "";
    int listings = 0, waits = 0;
    std::vector<std::optional<ICloudDownloadState>> readsAfterEviction;

    ICloudDownloadRemover remover() {
        // A path without an entry reads as nullopt, because operator[] inserts an empty optional.
        // The wait callback returns at once and adds one when the interval is the configured 500
        // ms, so a wrong interval would leave the counter short.
        return ICloudDownloadRemover({
            .home = home,
            .readState = [this](const fs::path& path) { return states[path.string()]; },
            .evict =
                [this](const fs::path& path) {
                    // Refusal is chosen by file name and comes before any bookkeeping, so a
                    // refused path is neither recorded in evicted nor passed to onEvict.
                    if (path.filename() == "refused") return false;
                    evicted.push_back(path.string());
                    onEvict(path.string());
                    return true;
                },
            .listOpenFiles =
                [this] {
                    // Counted so a test can tell one listing per call from one per file, or from
                    // none.
                    ++listings;
                    return listing;
                },
            .now = [] { return removerNow; },
            .settleAttempts = 6,
            .settleInterval = 500ms,
            .wait = [this](std::chrono::milliseconds interval, std::stop_token) { waits += interval == 500ms; },
        });
    }
    // Joins without normalising, so doc("./quick") is a different string that names the same file
    // as doc("quick").
    std::string doc(const std::string& name) const { return (home / "Documents" / name).string(); }
};

TEST_F(DownloadRemoval, NothingThatPassesTheRulesTakesNoListing) {
    states[doc("local")] = std::optional(evictable());
    states[doc("local")]->isUbiquitous = false;
    const auto report = remover().removeDownloads({doc("local"), "/elsewhere/file"});
    // Both paths drop out before the listing step: the first for its state, the second because it
    // has no state and lies outside the home.
    EXPECT_EQ(listings, 0);
    EXPECT_TRUE(report.removed.empty());
    EXPECT_EQ(report.skipped,
              (std::vector<ICloudDownloadSkip>{{doc("local"), "This file isn't stored in iCloud."},
                                               {"/elsewhere/file", "Brisklet can't keep this file only in iCloud."}}));
    EXPECT_TRUE(remover().removeDownloads({}).skipped.empty());
    EXPECT_EQ(listings, 0);
}

TEST_F(DownloadRemoval, WithoutAListingItCanReadNothingIsEvicted) {
    states[doc("a")] = states[doc("b")] = evictable();
    // A listing that was not taken and one whose text makes no sense end the same way: both files
    // are skipped with one reason, because nothing proves that they are closed.
    for (const auto& taken : {std::optional<std::string>(), std::optional<std::string>("not lsof's output\n")}) {
        listing = taken;
        const auto report = remover().removeDownloads({doc("a"), doc("b")});
        EXPECT_TRUE(evicted.empty());
        ASSERT_EQ(report.skipped.size(), 2u);
        for (const auto& skip : report.skipped)
            EXPECT_EQ(skip.reasonKey, "Brisklet couldn't check whether an app has this file open.");
    }
    // Two calls with two files each give 2; a listing per file would give 4.
    EXPECT_EQ(listings, 2) << "one listing per call";
}

TEST_F(DownloadRemoval, EachFileIsCheckedAgainRightBeforeItsEviction) {
    states[doc("held")] = states[doc("changed")] = states[doc("refused")] = states[doc("fine")] = evictable();
    // Follows lsof's field output: a p line with the process id, a c line with the command, an n
    // line with the open file's name. Just one n line is given, so held is refused as open and the
    // others go on.
    listing = "p42\ncPreview\nn" + doc("held") + "\n";
    int reads = 0;
    auto changing = ICloudDownloadRemover({
        .home = home,
        .readState =
            [&](const fs::path& path) {
                // Working on a copy leaves the shared state as it was. The counter rises for
                // changed alone, because && stops before it for other names: the first look
                // returns the hour-old date and passes, later ones return a date 10 seconds old.
                auto state = states[path.string()];
                // The second look at this one sees a fresh change.
                if (path.filename() == "changed" && ++reads > 1) state->modified = removerNow - 10s;
                return state;
            },
        .evict = [](const fs::path& path) { return path.filename() != "refused"; },
        .listOpenFiles = [&] { return listing; },
        .now = [] { return removerNow; },
        .wait = [](auto, auto) {},
    });
    const auto report = changing.removeDownloads({doc("held"), doc("changed"), doc("refused"), doc("fine")});
    // The three reasons arise at different stages, yet the skips are expected in the order of the
    // request.
    EXPECT_EQ(report.skipped,
              (std::vector<ICloudDownloadSkip>{
                  {doc("held"), "This file is open in an app. Quit the app, then try again."},
                  {doc("changed"), "This file changed in the last few minutes and may still be syncing."},
                  {doc("refused"), "macOS couldn't remove this file's copy on this Mac."},
              }));
    ASSERT_EQ(report.removed.size(), 1u);
    EXPECT_EQ(report.removed[0].path, doc("fine"));
}

TEST_F(DownloadRemoval, SettlingReadsUntilTheSpaceIsFreeOrTheAttemptsRunOut) {
    states[doc("quick")] = evictable(1000);
    // The two spellings must be merged, or the same 1000 bytes would be reported twice.
    auto quick = remover().removeDownloads({doc("quick"), doc("./quick")});
    EXPECT_EQ(quick.removed, (std::vector<ICloudDownloadRemoval>{{doc("quick"), 1000}})) << "one entry per file";
    // The first reading after the eviction already shows zero bytes, so settling ends without a
    // wait.
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(quick.bytesFreed(), 1000);
    EXPECT_EQ(quick.date, removerNow);

    states[doc("stuck")] = evictable(1000);  // never released
    int readings = 0;
    // No settle options are given here, so the six readings expected below come from the remover's
    // defaults; changing those changes this test.
    auto stuck = ICloudDownloadRemover({
        .home = home,
        .readState =
            [&](const fs::path& path) {
                ++readings;
                return states[path.string()];
            },
        .evict = [](const fs::path&) { return true; },
        .listOpenFiles = [] { return std::optional<std::string>(""); },
        .now = [] { return removerNow; },
        .wait = [&](auto, auto) { ++waits; },
    });
    const auto report = stuck.removeDownloads({doc("stuck")});
    // The eviction was accepted, so the file counts as removed, but its allocation never moves:
    // 1000 - 1000 = 0 bytes freed.
    EXPECT_EQ(report.removed, (std::vector<ICloudDownloadRemoval>{{doc("stuck"), 0}}));
    EXPECT_EQ(readings, 2 + 6) << "two checks, then six readings";
    // Waits fall between readings, so six readings need five, with none after the last.
    EXPECT_EQ(waits, 5);
}

TEST_F(DownloadRemoval, AFileThatGrewFreesNothingRatherThanLessThanNothing) {
    states[doc("grown")] = evictable(1000);
    onEvict = [this](const std::string& path) { states[path]->allocatedBytes = 5000; };
    const auto report = remover().removeDownloads({doc("grown")});
    // The plain difference would be 1000 - 5000 = -4000; it is held at zero, so one grown file
    // cannot lower the report's total.
    EXPECT_EQ(report.removed, (std::vector<ICloudDownloadRemoval>{{doc("grown"), 0}}));
    EXPECT_EQ(report.bytesFreed(), 0);
}

TEST_F(DownloadRemoval, AStopEndsTheWorkButReportsWhatWasEvicted) {
    states[doc("a")] = states[doc("b")] = evictable();
    std::stop_source stop;
    // The stop is requested from inside the first eviction, once the blocks are gone. So a is
    // still reported with its 4096 bytes, while b is not begun and appears in neither list.
    onEvict = [&](const std::string& path) {
        states[path]->allocatedBytes = 0;
        stop.request_stop();
    };
    const auto report = remover().removeDownloads({doc("a"), doc("b")}, stop.get_token());
    EXPECT_EQ(report.removed, (std::vector<ICloudDownloadRemoval>{{doc("a"), 4096}}));
    EXPECT_TRUE(report.skipped.empty());
}

// The live evictor on real files of a temporary home.
class Eviction : public ::testing::Test {
protected:
    TempHome home;
    // The structure starts zeroed, so a path that cannot be read gives a length and block count of
    // zero.
    static struct stat statusOf(const fs::path& path) {
        struct stat status {};
        ::stat(path.c_str(), &status);
        return status;
    }
};

TEST_F(Eviction, AMarkedFileKeepsItsLengthAndDatesAndFreesItsBlocks) {
    const auto file = home.tree().writeFileOfSize("Documents/clip.mov", 1 << 20);
    home.tree().markCloudItem("Documents/clip.mov");
    const auto before = statusOf(file);
    ASSERT_TRUE(CloudItemState::evict(file));
    const auto after = statusOf(file);
    EXPECT_EQ(after.st_size, 1 << 20);
    // The length stays at 1 MiB while the block count drops, so the space gained shows in
    // st_blocks and not in st_size.
    EXPECT_LT(after.st_blocks, before.st_blocks);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(CloudItemState::read(file)->downloadingStatus, "notDownloaded");
}

TEST_F(Eviction, AnUnmarkedFileALinkAndAFolderAreRefused) {
    const auto plain = home.tree().writeFileOfSize("Documents/mine.mov", 1 << 16);
    const auto marked = home.tree().writeFileOfSize("Documents/marked.mov", 1 << 16);
    home.tree().markCloudItem("Documents/marked.mov");
    // The link leads to a marked file, so its refusal comes from being a link and not from a
    // missing mark.
    const auto link = home.makeSymlink("Documents/link.mov", marked);
    const auto blocks = statusOf(plain).st_blocks;
    EXPECT_FALSE(CloudItemState::evict(plain));
    // The return value alone would not show that the data stayed; an unchanged block count does.
    EXPECT_EQ(statusOf(plain).st_blocks, blocks);
    EXPECT_FALSE(CloudItemState::evict(link));
    EXPECT_FALSE(CloudItemState::evict(home.path("Documents")));
    // A missing path gives false like the other refusals, not an exception.
    EXPECT_FALSE(CloudItemState::evict(home.path("Documents/missing")));
}

}  // namespace
