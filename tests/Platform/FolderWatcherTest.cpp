/*
 * Runs FolderWatcher against real folders in a temporary home. Each test opens a watcher with a
 * Recorder's handler, changes the tree and blocks until the batches delivered so far satisfy a
 * condition. Batches arrive on another thread than the test's, so Recorder keeps them behind a
 * mutex and signals every arrival. The helpers look through all batches together, because apart
 * from the burst test nothing here fixes how changes are split between batches. A recorder has to
 * be declared before its watcher, so that the watcher is destroyed first and cannot call into a
 * dead recorder.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include <sys/inotify.h>

#include <algorithm>
#include <cerrno>

#include "Platform/FolderWatcher.h"
#include "support/TempHome.h"

namespace vantorel {
namespace {

using namespace std::chrono_literals;

// Collects the batches a watcher delivers and lets the test wait for one.
class Recorder {
public:
    // The returned function holds a bare pointer to this recorder, so the recorder must stay in
    // place and outlive the watcher it is given to.
    FolderWatcher::Handler handler() {
        return [this](const FolderEvents& events) {
            std::lock_guard lock(lock_);
            batches_.push_back(events);
            changed_.notify_all();
        };
    }

    // Waits until the batches so far satisfy `done`, at most twenty seconds
    // (a loaded machine delivers late; a missing event still fails).
    template <typename Predicate>
    bool waitFor(Predicate done) {
        // The wait gives up the lock while it sleeps and holds it whenever `done` runs. A
        // predicate must therefore read the batches it is passed and not call batches(), which
        // would lock the same mutex twice. On a timeout the result is what `done` says at that
        // moment.
        std::unique_lock lock(lock_);
        return changed_.wait_for(lock, 20s, [&] { return done(batches_); });
    }

    // Hands out a copy, so a test can inspect it without the lock while later batches still
    // arrive.
    std::vector<FolderEvents> batches() {
        std::lock_guard lock(lock_);
        return batches_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<FolderEvents> batches_;
};

// Joins the kinds reported for one path over all batches: created in one and modified in the next
// gives both bits. Zero means the path was never reported with a kind.
std::uint32_t kindsFor(const std::vector<FolderEvents>& batches, const std::filesystem::path& path) {
    std::uint32_t kinds = 0;
    for (const auto& batch : batches)
        for (const auto& change : batch.changes)
            if (change.path == path) kinds |= change.kinds;
    return kinds;
}

bool sawPath(const std::vector<FolderEvents>& batches, const std::filesystem::path& path) {
    return kindsFor(batches, path) != 0;
}

// Five changes to three paths are made well inside the 300 ms latency, so they have to arrive as
// one batch with three entries.
TEST(FolderWatcher, CoalescesABurstIntoOneBatchWithOneEntryPerPath) {
    fixtures::TempHome home;
    const auto root = home.makeFolder("Watched");
    Recorder recorder;
    auto watcher = FolderWatcher::open(root, {.recursive = false, .latency = 300ms}, recorder.handler());
    ASSERT_NE(watcher, nullptr);

    home.writeFile("Watched/a", "1");
    home.writeFile("Watched/a", "22");
    home.writeFile("Watched/b", "3");
    home.makeFolder("Watched/c");
    // "b" is created and removed within the same burst. It still gets an entry, and that entry
    // must carry the removed bit.
    std::filesystem::remove(root / "b");

    ASSERT_TRUE(recorder.waitFor([](const auto& batches) { return !batches.empty(); }));
    // The wait above ends with the first batch. This pause gives a wrongly split second batch time
    // to arrive before the count is checked.
    std::this_thread::sleep_for(100ms);
    const auto batches = recorder.batches();
    ASSERT_EQ(batches.size(), 1u);
    const auto& changes = batches[0].changes;
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].path, root / "a");
    EXPECT_TRUE(changes[0].kinds & FolderChangeKind::created);
    EXPECT_TRUE(changes[0].kinds & FolderChangeKind::modified);
    EXPECT_EQ(changes[1].path, root / "b");
    EXPECT_TRUE(changes[1].kinds & FolderChangeKind::removed);
    EXPECT_EQ(changes[2].path, root / "c");
    // Compared for equality, unlike the bit tests above: a new folder must carry these two kinds
    // and no other.
    EXPECT_EQ(changes[2].kinds, FolderChangeKind::created | FolderChangeKind::isFolder);
    EXPECT_FALSE(batches[0].rootGone);
}

TEST(FolderWatcher, RecursiveWatcherFollowsFoldersCreatedAndMovedLater) {
    fixtures::TempHome home;
    const auto root = home.makeFolder("Tree");
    home.makeFolder("Tree/existing/deep");
    Recorder recorder;
    auto watcher = FolderWatcher::open(root, {.recursive = true}, recorder.handler());
    ASSERT_NE(watcher, nullptr);

    home.writeFile("Tree/existing/deep/f");
    // Each step waits for its report before the next change, so a failure points at the step that
    // lost the event.
    ASSERT_TRUE(recorder.waitFor([&](const auto& b) { return sawPath(b, root / "existing/deep/f"); }));

    // A folder created with contents already inside: its contents count as created.
    home.writeFile("Tree/new/inner/g");
    ASSERT_TRUE(recorder.waitFor([&](const auto& b) { return sawPath(b, root / "new/inner/g"); }));
    home.writeFile("Tree/new/inner/h");
    // "g" may be found by looking through the new folder, but "h" is written after that report, so
    // it shows that the new folder is itself being watched.
    ASSERT_TRUE(recorder.waitFor([&](const auto& b) { return sawPath(b, root / "new/inner/h"); }));

    std::filesystem::rename(root / "existing", root / "moved");
    home.writeFile("Tree/moved/deep/i");
    ASSERT_TRUE(recorder.waitFor([&](const auto& b) { return sawPath(b, root / "moved/deep/i"); }));
    // A watch that survived the move but kept its old name would report the new file under
    // "existing".
    EXPECT_FALSE(sawPath(recorder.batches(), root / "existing/deep/i"));
}

TEST(FolderWatcher, PlainWatcherIgnoresChangesBelowItsDirectEntries) {
    fixtures::TempHome home;
    const auto root = home.makeFolder("Flat");
    home.makeFolder("Flat/sub");
    Recorder recorder;
    auto watcher = FolderWatcher::open(root, {}, recorder.handler());
    ASSERT_NE(watcher, nullptr);

    // The nested file is written before the direct one, so once "direct" has been reported, a
    // watch on "sub" would already have had its event.
    home.writeFile("Flat/sub/nested");
    home.writeFile("Flat/direct");
    ASSERT_TRUE(recorder.waitFor([&](const auto& b) { return sawPath(b, root / "direct"); }));
    EXPECT_FALSE(sawPath(recorder.batches(), root / "sub/nested"));
}

TEST(FolderWatcher, ReportsRootRemovedOrMovedAway) {
    // Each round builds its own home, since the first one deletes the folder the second needs.
    for (bool move : {false, true}) {
        fixtures::TempHome home;
        const auto root = home.makeFolder("Going");
        Recorder recorder;
        auto watcher = FolderWatcher::open(root, {}, recorder.handler());
        ASSERT_NE(watcher, nullptr);
        if (move) {
            // The folder lives on under another name beside the old one, yet the watched path no
            // longer leads to it, which must count as gone too.
            std::filesystem::rename(root, home.path("Gone"));
        } else {
            std::filesystem::remove(root);
        }
        EXPECT_TRUE(recorder.waitFor([](const auto& batches) { return !batches.empty() && batches.back().rootGone; }))
            << (move ? "moved" : "removed");
    }
}

TEST(FolderWatcher, GivesNoWatcherForMissingFolderOrFile) {
    fixtures::TempHome home;
    const auto file = home.writeFile("plain-file");
    Recorder recorder;
    // Failure to open is told by a null pointer, both for a path that does not exist and for one
    // that is a regular file.
    EXPECT_EQ(FolderWatcher::open(home.path("missing"), {}, recorder.handler()), nullptr);
    EXPECT_EQ(FolderWatcher::open(file, {}, recorder.handler()), nullptr);
}

TEST(FolderWatcher, HandlerMayDestroyItsOwnWatcher) {
    fixtures::TempHome home;
    const auto root = home.makeFolder("Self");
    std::mutex lock;
    std::condition_variable done;
    std::unique_ptr<FolderWatcher> watcher;
    bool destroyed = false;
    {
        // Held across the assignment because the handler takes the same mutex: it cannot reset
        // `watcher` before open's result has been stored there.
        std::lock_guard guard(lock);
        watcher = FolderWatcher::open(root, {}, [&](const FolderEvents&) {
            std::lock_guard inner(lock);
            // The watcher is destroyed while its own handler is still running. The next two lines
            // still use the lambda's captures, so the handler has to stay alive until the call
            // returns.
            watcher.reset();
            destroyed = true;
            done.notify_all();
        });
        ASSERT_NE(watcher, nullptr);
    }
    home.writeFile("Self/x");
    std::unique_lock wait(lock);
    EXPECT_TRUE(done.wait_for(wait, 2s, [&] { return destroyed; }));
    EXPECT_EQ(watcher, nullptr);
}

TEST(FolderWatcher, DescendRuleKeepsTheWatchOutOfFoldersItRefuses) {
    fixtures::TempHome home;
    const auto root = home.makeFolder("Ruled");
    home.makeFolder("Ruled/Skip.app/Contents");
    home.makeFolder("Ruled/plain");
    Recorder recorder;
    // Declared before the watcher, as are the lock and the rule, so they are still there for any
    // question the watcher asks until it is destroyed.
    std::vector<std::pair<std::string, int>> asked;
    std::mutex askedLock;
    const FolderWatcher::DescendRule rule = [&](const std::filesystem::path& folder, int depth) {
        std::lock_guard guard(askedLock);
        asked.emplace_back(folder.filename().string(), depth);
        return folder.extension() != ".app";
    };
    auto watcher = FolderWatcher::open(root, {.recursive = true, .descend = rule}, recorder.handler());
    ASSERT_NE(watcher, nullptr);

    home.writeFile("Ruled/Skip.app/Contents/inside");
    home.writeFile("Ruled/plain/deeper/file");
    ASSERT_TRUE(recorder.waitFor([&](const auto& b) { return sawPath(b, root / "plain/deeper/file"); }));
    EXPECT_FALSE(sawPath(recorder.batches(), root / "Skip.app/Contents/inside"));
    // Neither the file nor the folder directly inside "Skip.app" may show up: refusing a folder
    // keeps its direct entries out as well.
    EXPECT_FALSE(sawPath(recorder.batches(), root / "Skip.app/Contents"));
    std::lock_guard guard(askedLock);
    // "deeper" was created after the watcher opened, so the rule is asked about new folders too.
    // Depth counts from the root: "plain" would be 1, "plain/deeper" is 2.
    EXPECT_NE(std::find(asked.begin(), asked.end(), std::pair<std::string, int>{"deeper", 2}), asked.end());
}

TEST(FolderWatcher, AFolderThatCannotBeWatchedAsksForARescan) {
    fixtures::TempHome home;
    const auto root = home.makeFolder("Full");
    home.makeFolder("Full/a");
    home.makeFolder("Full/b");
    Recorder recorder;
    // Fails for folders named "b" the way inotify does when the user's watches are used up, with
    // -1 and ENOSPC, and passes the rest to the real call.
    const FolderWatcher::AddWatch noWatchesLeftForB = [](int inotify, const char* folder, std::uint32_t mask) {
        if (std::filesystem::path(folder).filename() == "b") {
            errno = ENOSPC;
            return -1;
        }
        return ::inotify_add_watch(inotify, folder, mask);
    };
    auto watcher = FolderWatcher::open(root, {.recursive = true, .addWatch = noWatchesLeftForB}, recorder.handler());
    ASSERT_NE(watcher, nullptr);
    // No file has been touched yet: the failed watch on "Full/b" alone must bring a first batch
    // that asks for a rescan.
    EXPECT_TRUE(recorder.waitFor([](const auto& batches) { return !batches.empty() && batches[0].mustRescan; }));

    // The same when a new folder cannot be watched.
    const auto before = recorder.batches().size();
    // The new folder is also called "b", so its watch fails, but the watch on "Full/a" still
    // reports that it appeared. The size taken before it keeps the first rescan batch from
    // satisfying the wait.
    home.makeFolder("Full/a/b");
    EXPECT_TRUE(recorder.waitFor([&](const auto& batches) {
        return batches.size() > before && batches.back().mustRescan && sawPath(batches, root / "a/b");
    }));
}

}  // namespace
}  // namespace vantorel
