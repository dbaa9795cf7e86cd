/*
 * Runs the store's browser cache cleanup against a fake cleaner and a fixed list of running apps.
 * The store drops running browsers from the request, hands the rest to the cleaner on another
 * thread, and turns its report into a message, a receipt, a history entry and a ledger session.
 * The tests follow that report to each of these places, and also pin the slot that lets one
 * cleanup run at a time and the removal of moved folders from the store's lists.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <atomic>
#include <thread>

#include "CleaningFixture.h"
#include "Platform/RunningApps.h"
#include "support/FixedRunningApps.h"

namespace vantorel::testing {
namespace {

// A cleaner that answers as the test says and notes what it was handed.
struct FakeBrowserCleaner {
    // Shared pointers, because the store receives its copy of the function in SetUp, before a test
    // fills in the answer. The copy and the fixture must keep looking at the same objects.
    std::shared_ptr<std::vector<std::vector<BrowserCacheEntry>>> calls =
        std::make_shared<std::vector<std::vector<BrowserCacheEntry>>>();
    std::shared_ptr<BrowserCacheCleanReport> answer = std::make_shared<BrowserCacheCleanReport>();
    // While true, the cleaner waits in a polling loop. It is atomic because the test thread
    // changes it while the cleaner's thread reads it.
    std::shared_ptr<std::atomic<bool>> hold = std::make_shared<std::atomic<bool>>(false);
    // Not guarded, like calls, so read both only when no clean is running.
    std::shared_ptr<std::thread::id> thread = std::make_shared<std::thread::id>();

    auto function() const {
        return [calls = calls, answer = answer, hold = hold, thread = thread](const std::vector<BrowserCacheEntry>& e) {
            *thread = std::this_thread::get_id();
            while (hold->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Noted after the hold is released, so a clean that is still held does not show up in
            // calls yet.
            calls->push_back(e);
            return *answer;
        };
    }
};

class BrowserCacheCleanupTest : public CleaningTest {
protected:
    void SetUp() override {
        auto dependencies = cleaningDependencies();
        dependencies.cleanBrowserCaches = cleaner.function();
        // The id equals the one the tests pass to browser() for the browser that must count as
        // running. Any other id counts as not running.
        dependencies.runningApps = std::make_shared<FixedRunningApps>(std::vector<RunningProcess>{
            FixedRunningApps::process(42, "/Applications/Firefox.app/Contents/MacOS/firefox", "org.mozilla.firefox")});
        store = makeStore(std::move(dependencies));
    }

    // The cache folder need not exist, since the fake cleaner never touches the disk.
    static BrowserCacheEntry browser(std::string id, std::string name) {
        return {std::move(id), std::move(name), "/Applications/" + name + ".app", {"/cache"}};
    }
    void cleanAndWait(std::vector<BrowserCacheEntry> pending) {
        auto task = store->cleanBrowserCaches(std::move(pending));
        // Waiting runs an event loop on the test's thread, so the result can come back to it while
        // the cleaner works on another.
        QCoro::waitFor(std::move(task));
    }

    FakeBrowserCleaner cleaner;
    std::unique_ptr<KestroStore> store;
};

TEST_F(BrowserCacheCleanupTest, MovedRefusedAndRunningBrowsersAllReachTheResultReceiptAndRecords) {
    // The answer is scripted and need not fit the request: one browser reaches the cleaner, yet it
    // reports two folders moved and one refused.
    cleaner.answer->moved = 2;
    cleaner.answer->failed = 1;
    cleaner.answer->bytes = 3000;
    cleaner.answer->movedFolders = {"/a", "/b"};
    cleaner.answer->refusedFolders = {"/c"};
    const auto totalBefore = store->totalMovedToTrashBytes();

    cleanAndWait({browser("com.google.Chrome", "Chrome"), browser("org.mozilla.firefox", "Firefox")});

    ASSERT_EQ(cleaner.calls->size(), 1u);
    // Stops the test here if the list is empty, since the next line takes its front.
    ASSERT_EQ(cleaner.calls->front().size(), 1u) << "the running browser is not handed to the cleaner";
    EXPECT_EQ(cleaner.calls->front().front().id, "com.google.Chrome");
    EXPECT_NE(*cleaner.thread, std::this_thread::get_id()) << "cleaned off the main thread";

    const auto& state = store->browserCacheCleanup();
    EXPECT_FALSE(state.isCleaning);
    EXPECT_FALSE(store->isDeleting());
    EXPECT_EQ(state.message,
              "Moved 2 cache folders to the Trash. 1 folder could not be moved. Quit Firefox "
              "to clean its caches.");
    ASSERT_TRUE(state.receipt);
    EXPECT_EQ(state.receipt->movedCount, 2);
    EXPECT_EQ(state.receipt->movedBytes, 3000);
    // Bytes moved to the Trash are counted apart from removed bytes, so the 3000 must not appear
    // here as well.
    EXPECT_EQ(state.receipt->removedBytes, 0);
    EXPECT_EQ(state.receipt->failedCount, 1);
    // The skipped one is the running browser. The store adds it itself, as the cleaner's report
    // knows nothing of it.
    EXPECT_EQ(state.receipt->skippedCount, 1);

    EXPECT_EQ(store->totalMovedToTrashBytes(), totalBefore + 3000);
    ASSERT_EQ(history.archive().entries.size(), 1u);
    const auto sessions = ledgerSessions();
    ASSERT_EQ(sessions.size(), 1u);
    // One id ties the history entry, the ledger session and the receipt together.
    EXPECT_EQ(history.archive().entries.front().id, sessions.front().id);
    EXPECT_EQ(state.receipt->id, sessions.front().id);
    EXPECT_EQ(sessions.front().bytesMovedToTrash, 3000);

    store->dismissBrowserCacheReceipt();
    EXPECT_FALSE(store->browserCacheCleanup().receipt);
    EXPECT_TRUE(store->browserCacheCleanup().message) << "the result line stays after the sheet closes";
}

TEST_F(BrowserCacheCleanupTest, EveryPendingBrowserRunningMovesNothingAndRecordsNothing) {
    cleanAndWait({browser("org.mozilla.firefox", "Firefox")});

    // The cleaner is still called once, with an empty list, and its untouched answer gives the
    // zero in the message.
    ASSERT_EQ(cleaner.calls->size(), 1u);
    EXPECT_TRUE(cleaner.calls->front().empty());
    EXPECT_EQ(store->browserCacheCleanup().message,
              "Moved 0 cache folders to the Trash. Quit Firefox to clean its caches.");
    EXPECT_FALSE(store->browserCacheCleanup().receipt);
    EXPECT_TRUE(history.archive().entries.empty());
    EXPECT_TRUE(ledgerSessions().empty());
}

TEST_F(BrowserCacheCleanupTest, AnotherCleanupKeepsTheSlotAndTheCleanerIsNotCalled) {
    // Stands in for another cleanup that already holds the slot.
    store->setIsDeleting(true);
    cleanAndWait({browser("com.google.Chrome", "Chrome")});

    EXPECT_TRUE(cleaner.calls->empty());
    EXPECT_EQ(store->errorMessage(), "Brisklet is already cleaning. Wait for it to finish, then try again.");
    EXPECT_FALSE(store->browserCacheCleanup().isCleaning);
    EXPECT_TRUE(store->isDeleting()) << "the other cleanup's slot is left alone";
}

TEST_F(BrowserCacheCleanupTest, TheRunningCleanHoldsTheSlotSoASecondOneIsRefused) {
    cleaner.answer->moved = 1;
    cleaner.answer->movedFolders = {"/a"};
    // Must be set before the clean starts, or the cleaner could finish before the checks below.
    cleaner.hold->store(true);
    // A QCoro task starts running when it is called, so the slot is already taken on the next
    // line, before anything waits for it.
    auto first = store->cleanBrowserCaches({browser("com.google.Chrome", "Chrome")});
    EXPECT_TRUE(store->isDeleting()) << "the quit guard sees the clean";
    EXPECT_TRUE(store->browserCacheCleanup().isCleaning) << "a page built again finds the clean running";

    // This wait ends although the hold is still on, because the refusal comes before the cleaner
    // is reached.
    QCoro::waitFor(store->cleanBrowserCaches({browser("com.google.Chrome", "Chrome")}));
    EXPECT_EQ(store->errorMessage(), "Brisklet is already cleaning. Wait for it to finish, then try again.");

    // Released before waiting for the first clean, which would otherwise never finish.
    cleaner.hold->store(false);
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(cleaner.calls->size(), 1u);
    EXPECT_EQ(history.archive().entries.size(), 1u);
    EXPECT_FALSE(store->isDeleting());
}

TEST_F(BrowserCacheCleanupTest, MovedFoldersAndFindingsInsideThemLeaveEveryListAtOnceAndTheTrashIsAskedAgain) {
    const auto chrome = home.home() / "Library/Caches/com.google.Chrome";
    const auto chromeProfile = home.home() / "Library/Application Support/Google/Chrome/Default/Cache";
    const auto chromeSibling = home.home() / "Library/Application Support/Google/Chrome/Default/Cookies";
    const auto other = home.home() / "Library/Caches/com.spotify.client";
    // The first finding has one folder inside a moved one, one that moved itself, and one beside
    // it that stays. The second finding is a moved folder, and the third lies elsewhere.
    store->setCacheItems({cacheItem("chrome", {chrome / "Default/Cache", chromeProfile, chromeSibling}, 1000),
                          pathItem(chrome, 50), pathItem(other, 700)});
    store->setDevTools({devTool("inside", {chrome / "tool"}), devTool("outside", {other / "tool"})});
    cleaner.answer->moved = 2;
    cleaner.answer->bytes = 2050;
    cleaner.answer->movedFolders = {chrome, chromeProfile};
    // Attached before the clean, as a spy sees only signals sent after it is made.
    QSignalSpy recorded(store.get(), &KestroStore::cleanupRecorded);

    cleanAndWait({browser("com.google.Chrome", "Chrome")});

    std::vector<std::pair<std::string, int64_t>> listed;
    for (const auto& item : store->cacheItems()) listed.emplace_back(item.path().string(), item.sizeBytes());
    // The first finding keeps its full 1000 bytes though two of its three folders are gone. The
    // finding with no folder left is dropped.
    const std::vector<std::pair<std::string, int64_t>> expected{{chromeSibling.string(), 1000}, {other.string(), 700}};
    // The order of the store's list is not under test. The expected pairs are already sorted,
    // "Application Support" before "Caches".
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected) << "a finding keeps only its folders outside what moved";
    ASSERT_EQ(store->devTools().size(), 2u);
    // Unlike a cache item, a tool that has lost its last folder stays in the list.
    EXPECT_TRUE(store->devTools()[0].paths.empty()) << "a tool inside a moved folder loses that folder";
    EXPECT_EQ(store->devTools()[1].paths.size(), 1u);
    // One signal for the whole run, not one for each moved folder.
    EXPECT_EQ(recorded.count(), 1);
}

TEST_F(BrowserCacheCleanupTest, ARunThatMovedNothingLeavesTheListsAsTheyWere) {
    const auto chrome = home.home() / "Library/Caches/com.google.Chrome";
    store->setCacheItems({pathItem(chrome, 50)});
    cleaner.answer->failed = 1;
    // Only movedFolders may take findings off the lists; a folder reported as failed is still
    // there to be cleaned.
    cleaner.answer->failedFolders = {chrome};

    cleanAndWait({browser("com.google.Chrome", "Chrome")});

    ASSERT_EQ(store->cacheItems().size(), 1u);
    EXPECT_EQ(store->cacheItems()[0].path(), chrome);
}

}  // namespace
}  // namespace vantorel::testing
