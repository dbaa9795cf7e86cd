/*
 * Checks how the scan queue becomes a wait status, and how that status becomes the words and
 * symbol of a placeholder and a subtitle. The first tests are tables over plain values, so they
 * need no store. The others put a store in a given state and ask whether it has live rows or still
 * awaits a first scan. The last follows a queue change through the placeholder model.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Services/Store/StoreFixture.h"
#include "Views/PageHeaders/ScanStatus.h"
#include "Views/PageHeaders/ScanStatusPlaceholderModel.h"

namespace vantorel::PageHeaders {
namespace {

using Kind = ScanWaitStatus::Kind;
using Symbol = PlaceholderContent::Symbol;

// `isScanning` is the caller's own flag and is independent of `queue`; either can report a running
// step.
struct WaitCase {
    const char* name;
    ScanQueueState queue;
    ScanStep step;
    bool isScanning;
    ScanWaitStatus expected;
};

// The order of the answers matters: scanning if the flag is set or the step is active, then
// waiting if it is queued, and otherwise not scanned. A waiting status carries the active step, or
// nothing when none runs.
TEST(ScanWaitStatusTest, FollowsTheQueueAndTheCallersFlag) {
    const WaitCase cases[] = {
        {"active step without the caller's flag",
         {ScanStep::largeFiles, {}},
         ScanStep::largeFiles,
         false,
         ScanWaitStatus::scanning()},
        {"caller's flag wins over an empty queue", {}, ScanStep::apps, true, ScanWaitStatus::scanning()},
        {"queued while nothing runs",
         {std::nullopt, {ScanStep::apps}},
         ScanStep::apps,
         false,
         ScanWaitStatus::waiting(std::nullopt)},
        {"queued behind a running step",
         {ScanStep::largeFiles, {ScanStep::apps}},
         ScanStep::apps,
         false,
         ScanWaitStatus::waiting(ScanStep::largeFiles)},
        {"neither running nor queued",
         {ScanStep::largeFiles, {ScanStep::leftovers}},
         ScanStep::apps,
         false,
         ScanWaitStatus::notScanned()},
    };
    for (const auto& test : cases)
        EXPECT_EQ(scanWaitStatus(test.queue, test.step, test.isScanning), test.expected) << test.name;
}

// `copy` is a reference, so the wording has to live as long as the case that uses it.
struct WordingCase {
    const char* name;
    const ScanWaitCopy& copy;
    ScanWaitStatus status;
    Symbol symbol;
    std::string title;
    std::string detail;
    std::string subtitle;
};

TEST(ScanWaitCopyTest, PlaceholderAndSubtitleFollowTheShownStatus) {
    const WordingCase cases[] = {
        {"waiting with nothing running", ScanWaitCopy::largeFiles(), ScanWaitStatus::waiting(std::nullopt),
         Symbol::spinner, "Waiting to look for large files", "Starts in a moment.", "Up next..."},
        {"waiting behind large files", ScanWaitCopy::apps(), ScanWaitStatus::waiting(ScanStep::largeFiles),
         Symbol::spinner, "Waiting to find your apps", "Starts after Brisklet finishes scanning Large Files.",
         "Up next..."},
        {"apps wording while scanning reads as waiting", ScanWaitCopy::apps(), ScanWaitStatus::scanning(),
         Symbol::spinner, "Waiting to find your apps", "Starts in a moment.", "Up next..."},
        {"developer wording while scanning", ScanWaitCopy::devTools(), ScanWaitStatus::scanning(), Symbol::scanningRing,
         "Looking for developer folders", "Brisklet is checking tool caches, simulators, and your projects.",
         "Scanning\u2026"},
        {"never scanned", ScanWaitCopy::devTools(), ScanWaitStatus::notScanned(), Symbol::magnifyingGlass,
         "Developer Tools not scanned yet", "Use Scan to look for developer folders.", "Not scanned yet"},
        {"apps never scanned", ScanWaitCopy::apps(), ScanWaitStatus::notScanned(), Symbol::magnifyingGlass,
         "Apps not scanned yet", "Use Rescan to find your apps.", "Not scanned yet"},
    };
    // The placeholder and the subtitle are derived separately from the same pair, so both are
    // checked for each case. Wording without a scanning part, such as that for apps, shows a
    // running scan as waiting with no step ahead of it.
    for (const auto& test : cases) {
        const auto content = placeholderContent(test.status, test.copy);
        EXPECT_EQ(content.symbol, test.symbol) << test.name;
        EXPECT_EQ(content.title, test.title) << test.name;
        EXPECT_EQ(content.detail, test.detail) << test.name;
        EXPECT_EQ(subtitle(test.status, test.copy), test.subtitle) << test.name;
    }
    // The ring carries a symbol of its own, taken from the wording, which the table does not
    // cover.
    EXPECT_EQ(placeholderContent(ScanWaitStatus::scanning(), ScanWaitCopy::devTools()).ringSymbol, "hammer");
}

class StoreScanStatusTest : public testing::StoreTest {};

TEST_F(StoreScanStatusTest, SimulatorsAloneAreLiveDeveloperRows) {
    auto store = makeStore();
    EXPECT_FALSE(hasLiveDevToolsRows(*store));
    store->setSimulatorDevices({device("A")});
    EXPECT_TRUE(hasLiveDevToolsRows(*store));
    // Ordinary and running devices are separate lists. The first is emptied so that the second has
    // to count alone.
    store->setSimulatorDevices({});
    store->setRunningSimulatorDevices({device("B")});
    EXPECT_TRUE(hasLiveDevToolsRows(*store));
}

// The answer turns on three things: rows in the list, a completed scan, and the filter that scan
// ran under.
TEST_F(StoreScanStatusTest, AChangedLargeFileFilterWaitsForAFirstScanAgain) {
    auto store = makeStore();
    EXPECT_TRUE(isAwaitingFirstLargeFileScan(*store));

    store->unpublished().hasCompletedLargeFileScan = true;
    store->unpublished().completedLargeFileFilter = LargeFileFilterSnapshot{};
    EXPECT_FALSE(isAwaitingFirstLargeFileScan(*store)) << "an empty scan under the current filter";

    // The scan still counts as completed, but its filter no longer equals the current one, so its
    // empty result says nothing about the present filter.
    store->unpublished().completedLargeFileFilter = LargeFileFilterSnapshot{500, 0};
    EXPECT_TRUE(isAwaitingFirstLargeFileScan(*store)) << "completed under another size";

    // Rows settle the matter even though the filters still differ.
    store->setLargeFiles({largeFile(home.path("big.iso"))});
    EXPECT_FALSE(isAwaitingFirstLargeFileScan(*store)) << "rows shown";
}

TEST_F(StoreScanStatusTest, PlaceholderModelFollowsTheQueue) {
    auto store = makeStore();
    ScanStatusPlaceholderModel model;
    model.setStore(store.get());
    model.setCopy("apps");
    EXPECT_EQ(model.title(), "Apps not scanned yet");

    // The spy starts after the first title was read, so the wait can end only through the queue
    // change. One notification covers symbol, detail and subtitle together.
    QSignalSpy changed(&model, &ScanStatusPlaceholderModel::contentChanged);
    store->setScanQueue({ScanStep::largeFiles, {ScanStep::apps}});
    ASSERT_TRUE(changed.wait(1000));
    EXPECT_EQ(model.symbolKind(), ScanStatusPlaceholderModel::SymbolKind::spinner);
    EXPECT_EQ(model.detail(), "Starts after Brisklet finishes scanning Large Files.");
    EXPECT_EQ(model.subtitle(), "Up next...");
}

}  // namespace
}  // namespace vantorel::PageHeaders
