/*
 * Drives the protection model through scans and removals with a fake engine in place of the real
 * scanner, sound and trash. The fake's work runs off the test thread and waits at a gate or for a
 * stop, so a test can examine the model while work is under way. Results come back through the Qt
 * event loop, so tests pump events until the model is idle before they check its report, message,
 * receipt and the cues played. A gate opens once; a further scan or removal with a new outcome
 * needs a new promise and future.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "support/EventPump.h"
#include "Services/Protection/State/ProtectionModel.h"

using namespace vantorel;
using Report = VirusScanner::Report;
using Failure = VirusScanner::Failure;

namespace {

using fixtures::pumpEventsUntil;

VirusScanner::Detection detection(const std::string& file, std::uint64_t size = 68) {
    return {file, "Eicar-Test.UNOFFICIAL", {1, 2, size, {}}};
}

// An engine whose scan waits at a gate the test opens, and that records what
// the model asked of it.
struct FakeEngine {
    bool installed = true;
    std::promise<VirusScanner::Result<Report>> scanResult;
    // Taken from the promise above, so the order of these two members matters. It is shared
    // because the same gate may be read by more than one call.
    std::shared_future<VirusScanner::Result<Report>> scanGate = scanResult.get_future().share();
    std::string progressPath;
    // When set, the scan waits for its stop instead of the gate.
    std::optional<Report> reportWhenStopped;
    // The counters are atomic because the test reads them while the engine's calls may run on
    // another thread.
    std::atomic<int> scans = 0;
    std::atomic<int> stoppedScansEnded = 0;
    std::atomic<int> moves = 0;
    std::promise<VirusScanner::Result<std::int64_t>> moveResult;
    std::shared_future<VirusScanner::Result<std::int64_t>> moveGate = moveResult.get_future().share();
    std::vector<ScanSound::Cue> cues;

    // The functions capture this fake by address, so it must outlive the model and any scan still
    // running. They read its members when called, so a test can change a gate or the installed
    // flag after the model is built.
    ProtectionModel::Engine engine() {
        ProtectionModel::Engine engine;
        engine.installed = [this]() -> std::optional<VirusScanner> {
            if (!installed) return std::nullopt;
            return VirusScanner{"/usr/bin/clamscan", std::nullopt};
        };
        engine.scan = [this](const VirusScanner&, const std::filesystem::path&,
                             const VirusScanner::Cancellation& cancellation,
                             const VirusScanner::Activity& activity) -> VirusScanner::Result<Report> {
            ++scans;
            // Reported before the wait, so the path can be seen while the scan is still held.
            if (!progressPath.empty()) activity(progressPath);
            if (reportWhenStopped) {
                std::mutex lock;
                std::condition_variable_any stopped;
                std::unique_lock guard(lock);
                // Nothing notifies this condition and its predicate stays false, so a stop request
                // on the token is the one way out.
                stopped.wait(guard, cancellation.token(), [] { return false; });
                // Copied before the counter goes up, because a test may end and destroy the fake
                // as soon as it sees the count.
                Report report = *reportWhenStopped;
                ++stoppedScansEnded;  // the last touch of the fake
                return report;
            }
            return scanGate.get();
        };
        engine.moveToTrash = [this](const VirusScanner&, const VirusScanner::Detection&) {
            ++moves;
            return moveGate.get();
        };
        engine.play = [this](ScanSound::Cue cue) { cues.push_back(cue); };
        return engine;
    }
};

// Runs one scan to its end with the given outcome.
void completeScan(ProtectionModel& model, FakeEngine& fake, VirusScanner::Result<Report> result) {
    // A promise can be fulfilled once, so each scan gets a new one. Both must be replaced before
    // the scan starts, or it would wait on the old gate.
    fake.scanResult = {};
    fake.scanGate = fake.scanResult.get_future().share();
    model.scan("/home/tester");
    // The model must be scanning as soon as scan() returns, without any events being pumped.
    ASSERT_TRUE(model.isScanning());
    fake.scanResult.set_value(std::move(result));
    ASSERT_TRUE(pumpEventsUntil([&] { return !model.isScanning(); }));
}

}  // namespace

TEST(ProtectionModel, OnlyOneScanOrRemovalRunsAtATime) {
    FakeEngine fake;
    ProtectionModel model(fake.engine());
    model.scan("/home/tester");
    // Both requests arrive while the first scan is held at its gate, and both must be dropped
    // rather than queued: the root stays the first one and the counts end at one scan and no move.
    model.scan("/");
    model.trashConfirmedDetection(detection("/home/tester/a.com"));
    EXPECT_TRUE(model.isScanning());
    EXPECT_EQ(model.scanRoot(), std::filesystem::path("/home/tester"));
    fake.scanResult.set_value(Report{{detection("/home/tester/a.com")}, false, false});
    ASSERT_TRUE(pumpEventsUntil([&] { return !model.isScanning(); }));
    EXPECT_EQ(fake.scans, 1);
    EXPECT_EQ(fake.moves, 0);

    // The same rule from the other side: while this removal is held, neither a scan nor a second
    // removal may start.
    model.trashConfirmedDetection(detection("/home/tester/a.com"));
    model.scan("/");
    model.trashConfirmedDetection(detection("/home/tester/a.com"));
    EXPECT_TRUE(model.isRemoving());
    fake.moveResult.set_value(Failure::changedFile());
    ASSERT_TRUE(pumpEventsUntil([&] { return !model.isRemoving(); }));
    EXPECT_EQ(fake.scans, 1);
    EXPECT_EQ(fake.moves, 1);
}

TEST(ProtectionModel, AStoppedScanKeepsItsIncompleteReportAndPlaysNothing) {
    FakeEngine fake;
    fake.reportWhenStopped = Report{{detection("/home/tester/a.com")}, true, true};
    ProtectionModel model(fake.engine());
    // A stop while idle must leave no stopping state behind that a later scan would inherit.
    model.stopScan();  // idle: nothing to stop
    EXPECT_FALSE(model.isStopping());

    model.scan("/home/tester");
    model.stopScan();
    EXPECT_TRUE(model.isStopping());
    // A repeated stop is harmless. The model goes on scanning and stopping until the engine has
    // returned its report.
    model.stopScan();
    ASSERT_TRUE(pumpEventsUntil([&] { return !model.isScanning(); }));
    EXPECT_FALSE(model.isStopping());
    ASSERT_TRUE(model.report());
    EXPECT_TRUE(model.report()->stopped);
    EXPECT_TRUE(model.report()->incomplete);
    EXPECT_EQ(model.report()->detections.size(), 1u);
    EXPECT_TRUE(fake.cues.empty());
}

TEST(ProtectionModel, ACompleteScanPlaysItsCueAndAFailedOneShowsWhy) {
    struct Case {
        const char* name;
        VirusScanner::Result<Report> result;
        std::vector<ScanSound::Cue> cues;
        bool hasReport;
        QString message;
    };
    // A complete scan has one cue when clear and another when something is found. An incomplete
    // one keeps its report but plays nothing, since it cannot vouch for the rest. A failure leaves
    // no report, just its message.
    const std::vector<Case> cases{
        {"clean", Report{}, {ScanSound::Cue::scanClear}, true, {}},
        {"found", Report{{detection("/home/tester/a.com")}, false, false}, {ScanSound::Cue::scanDone}, true, {}},
        {"incomplete", Report{{}, true, false}, {}, true, {}},
        {"failed",
         Failure{Failure::Kind::scan, "ClamAV could not complete the scan. x"},
         {},
         false,
         "ClamAV could not complete the scan. x"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        FakeEngine fake;
        ProtectionModel model(fake.engine());
        completeScan(model, fake, item.result);
        EXPECT_EQ(fake.cues, item.cues);
        EXPECT_EQ(model.report().has_value(), item.hasReport);
        EXPECT_EQ(model.messageText(), item.message);
        EXPECT_EQ(model.hasMessage(), !item.message.isEmpty());
    }
}

TEST(ProtectionModel, WithoutClamAVOnlyTheInstallMessageChanges) {
    FakeEngine fake;
    ProtectionModel model(fake.engine());
    const auto found = detection("/home/tester/a.com");
    completeScan(model, fake, Report{{found}, false, false});
    // The gate is opened before the removal starts, so the move returns without waiting.
    fake.moveResult.set_value(std::int64_t{68});
    model.trashConfirmedDetection(found);
    ASSERT_TRUE(pumpEventsUntil([&] { return !model.isRemoving(); }));

    // The model asks for the scanner again at each request, so this takes effect although it was
    // built while ClamAV was present.
    fake.installed = false;
    model.scan("/");
    EXPECT_FALSE(model.isScanning());
    EXPECT_EQ(model.messageText(), "Install ClamAV and update its signatures with freshclam before scanning.");
    // The refused scan must not wipe the earlier results: the report, the removed file and the
    // scan root are still those of the first scan.
    ASSERT_TRUE(model.report());
    EXPECT_EQ(model.report()->detections, std::vector{found});
    EXPECT_EQ(model.removed().size(), 1u);
    EXPECT_EQ(model.scanRoot(), std::filesystem::path("/home/tester"));
    // A removal without ClamAV is dropped without a word.
    model.trashConfirmedDetection(found);
    EXPECT_FALSE(model.isRemoving());
    EXPECT_EQ(fake.moves, 1);
}

TEST(ProtectionModel, ARemovalGivesAReceiptOfOneItemAndANewScanStartsAfresh) {
    FakeEngine fake;
    ProtectionModel model(fake.engine());
    const auto found = detection("/home/tester/a.com", 4096);
    const auto other = detection("/home/tester/b.com");
    completeScan(model, fake, Report{{found, other}, false, false});
    // Marks the detection as awaiting confirmation. Starting the removal clears that mark at once,
    // before the move has finished.
    model.setRemoval(found);
    fake.moveResult.set_value(std::int64_t{4096});
    model.trashConfirmedDetection(found);
    EXPECT_FALSE(model.removal());
    ASSERT_TRUE(pumpEventsUntil([&] { return !model.isRemoving(); }));
    EXPECT_EQ(model.removed(), std::set<std::filesystem::path>{found.file});
    EXPECT_EQ(fake.cues.back(), ScanSound::Cue::virusCleared);
    ASSERT_TRUE(model.cleanupReceipt());
    EXPECT_EQ(model.cleanupReceipt()->movedCount, 1);
    // The bytes come from the engine's move result, 4096 here. They count as moved, not removed,
    // because the file went to the trash.
    EXPECT_EQ(model.cleanupReceipt()->movedBytes, 4096);
    EXPECT_EQ(model.cleanupReceipt()->removedBytes, 0);
    EXPECT_EQ(model.cleanupReceipt()->failedCount + model.cleanupReceipt()->skippedCount, 0);
    // The report still lists both detections; the removed one is told apart by its path in
    // removed().
    EXPECT_EQ(model.report()->detections.size(), 2u);

    // A refused removal says why and marks nothing.
    fake.moveResult = {};
    // The first move used up the old promise, so the refusal needs a new gate, set before the
    // removal starts.
    fake.moveGate = fake.moveResult.get_future().share();
    fake.moveResult.set_value(Failure::changedFile());
    model.trashConfirmedDetection(other);
    ASSERT_TRUE(pumpEventsUntil([&] { return !model.isRemoving(); }));
    EXPECT_EQ(model.messageText(), "The file changed or the detection could not be confirmed. Run a new scan.");
    EXPECT_EQ(model.removed().size(), 1u);

    // Kept to show that the new scan clears the report, the removed paths and the message but
    // leaves the receipt, which stays until it is dismissed.
    const auto receipt = model.cleanupReceipt();
    fake.scanResult = {};
    // This gate stays closed during the checks below, so they see the state at the start of the
    // scan and not its result.
    fake.scanGate = fake.scanResult.get_future().share();
    model.scan("/");
    EXPECT_FALSE(model.report());
    EXPECT_TRUE(model.removed().empty());
    EXPECT_FALSE(model.hasMessage());
    EXPECT_EQ(model.cleanupReceipt(), receipt);
    fake.scanResult.set_value(Report{});
    ASSERT_TRUE(pumpEventsUntil([&] { return !model.isScanning(); }));
    model.dismissReceipt();
    EXPECT_FALSE(model.cleanupReceipt());
}

TEST(ProtectionModel, ProgressShowsThePathBeingScannedReadably) {
    FakeEngine fake;
    // The byte FF is not valid UTF-8, though a Linux file name may hold it. It must be shown as
    // the replacement character, whose UTF-8 form is EF BF BD.
    fake.progressPath = "/home/tester/bad\xFFname";
    ProtectionModel model(fake.engine());
    model.scan("/home/tester");
    ASSERT_TRUE(pumpEventsUntil([&] { return !model.currentFile().isEmpty(); }));
    EXPECT_EQ(model.currentFile(), QString::fromUtf8("/home/tester/bad\xEF\xBF\xBDname"));
    // Lets the held scan end while the fake it uses still exists.
    fake.scanResult.set_value(Report{});
    ASSERT_TRUE(pumpEventsUntil([&] { return !model.isScanning(); }));
}

TEST(ProtectionModel, AModelGoneMidScanStopsItAndHearsNothingMore) {
    FakeEngine fake;
    fake.reportWhenStopped = Report{{}, true, true};
    {
        ProtectionModel model(fake.engine());
        model.scan("/home/tester");
        // Waits until the engine has been entered, so that leaving this scope destroys the model
        // in the middle of a scan.
        ASSERT_TRUE(pumpEventsUntil([&] { return fake.scans == 1; }));
    }
    // The scan ends by the stop alone; its result has nowhere to go.
    ASSERT_TRUE(pumpEventsUntil([&] { return fake.stoppedScansEnded == 1; }));
    // Delivers whatever is still queued, so a late result would show up as a cue in the check
    // below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(fake.cues.empty());
}
