/*
 * Tests what the Protection page's view model shows and does, using a real ProtectionModel over
 * the gated fake engine. A typical test starts work through the page, checks the state while the
 * engine waits, releases the gate through the fake, pumps events and reads the page again. The
 * fixture owns the fake, the model and the page, in that order of dependence. The later tests
 * cover the two-line path shortening, the window's progress accessory and the signature folder
 * given to the window's own engine.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QFont>
#include <QFontMetricsF>
#include <QSignalSpy>
#include <fstream>

#include "Services/Store/StoreFixture.h"
#include "Utilities/Formatting.h"
#include "Views/Protection/ProtectionViewModel.h"
#include "Views/Window/ContentViewModel.h"
#include "support/TempHome.h"
#include "ui/Protection/ProtectionFakes.h"

namespace vantorel::protection {
namespace {

using testing::completeProtectionMove;
using testing::completeProtectionScan;
using testing::detectionAt;
using testing::GatedProtectionEngine;
using Report = VirusScanner::Report;
using Failure = VirusScanner::Failure;

// The fake engine only records this path and does not open it, so the folder need not exist.
const std::filesystem::path protectionTestHome = "/home/tester";

class ProtectionViewModelTest : public ::testing::Test {
protected:
    // The model comes first because `makePage` hands its raw pointer to the page.
    void SetUp() override {
        model = std::make_unique<ProtectionModel>(fake.engine());
        page = makePage();
    }
    void TearDown() override {
        // No background run may outlive the fake it calls.
        if (model->isScanning()) {
            model->stopScan();
            // With `ignoresStop` set, the fake waits for an outcome alone, so the stop request
            // above would leave the run blocked until this call.
            if (fake.ignoresStop) fake.finishScan(Report{{}, true, true});
            EXPECT_TRUE(fixtures::pumpEventsUntil([&] { return !model->isScanning(); }));
        }
        if (model->isRemoving()) {
            // A move cannot be stopped, so it needs an outcome to end. A failure does that without
            // marking a row as removed.
            fake.finishMove(Failure::changedFile());
            EXPECT_TRUE(fixtures::pumpEventsUntil([&] { return !model->isRemoving(); }));
        }
        // Both runs have ended by now, so whatever is still stored belongs to no run.
        fake.clearOutcomes();
        // The page holds a raw pointer to the model and therefore goes first.
        page.reset();
        model.reset();
    }

    // Builds a fresh page over the current model, as a new visit to the tab would. The callbacks
    // replace the desktop: home is fixed, keyboard checks return numbered texts, and opened URLs
    // are collected instead of launched. They capture the fixture, so a page must not outlive it.
    std::unique_ptr<ProtectionViewModel> makePage() {
        ProtectionViewModel::Environment environment;
        environment.home = [] { return protectionTestHome; };
        environment.configHome = [this] { return configHome; };
        environment.checkKeyboard = [this] { return "check " + std::to_string(++keyboardChecks); };
        environment.open = [this](const QUrl& url) { opened << url; };
        auto made = std::make_unique<ProtectionViewModel>(environment);
        made->setModel(model.get());
        return made;
    }

    // Declared before the model so that it is destroyed after it; the model's engine calls back
    // into this object.
    GatedProtectionEngine fake;
    std::unique_ptr<ProtectionModel> model;
    std::unique_ptr<ProtectionViewModel> page;
    // Read through the callback at the time of use, so a test can point it at a real folder after
    // the page has been made.
    std::filesystem::path configHome = "/nowhere/.config";
    // Incremented before it is formatted, so the first check yields "check 1". The count belongs
    // to the fixture and goes on across pages.
    int keyboardChecks = 0;
    QList<QUrl> opened;
};

// Runs two scans per mode: one from Start Scan, whose root depends on the mode, and one of a
// chosen folder, whose root does not. The mode must still be the same after the second.
TEST_F(ProtectionViewModelTest, TheModePicksWhatStartScanPassesAndAChosenFolderIsScannedInEitherMode) {
    struct Case {
        const char* mode;
        const char* description;
        std::filesystem::path root;
    };
    const Case cases[] = {
        {"lite", "Scan your home folder.", protectionTestHome},
        {"full", "Scan accessible files across this computer.", "/"},
    };
    EXPECT_EQ(page->scanMode(), "lite");
    for (const auto& item : cases) {
        SCOPED_TRACE(item.mode);
        page->selectMode(item.mode);
        EXPECT_EQ(page->scanMode(), item.mode);
        EXPECT_EQ(page->modeDescription(), item.description);
        page->startScan();
        ASSERT_TRUE(page->isScanning());
        fake.finishScan(Report{});
        ASSERT_TRUE(fixtures::pumpEventsUntil([&] { return !model->isScanning(); }));
        // `roots()` grows over the whole test, to four entries by the end, so only the last one
        // belongs to the scan just run.
        EXPECT_EQ(fake.roots().back(), item.root);

        // The space in the name checks that the path survives the trip through a URL and back.
        page->scanFolder(QUrl::fromLocalFile(QStringLiteral("/srv/chosen folder")));
        ASSERT_TRUE(page->isScanning());
        fake.finishScan(Report{});
        ASSERT_TRUE(fixtures::pumpEventsUntil([&] { return !model->isScanning(); }));
        EXPECT_EQ(fake.roots().back(), std::filesystem::path("/srv/chosen folder"));
        EXPECT_EQ(page->scanMode(), item.mode);
    }
    EXPECT_EQ(ProtectionViewModel::pageDescription(),
              "Scan for malware with ClamAV. File permissions and engine limits may restrict coverage.");
}

TEST_F(ProtectionViewModelTest, WithoutClamAVOnlyTheMessageChangesAndTheEarlierReportStays) {
    // This first scan leaves one detection, which the refused scan below must not erase.
    ASSERT_TRUE(completeProtectionScan(*model, fake, protectionTestHome,
                                       Report{{detectionAt("/home/tester/a.com")}, false, false}));
    // The engine asks for the scanner again on each start, so the existing model sees the change
    // without being rebuilt.
    fake.installed = false;
    page->startScan();
    // No run was started, so there is no gate to release and no event to wait for.
    EXPECT_FALSE(page->isScanning());
    EXPECT_TRUE(page->hasMessage());
    EXPECT_EQ(page->message(), "Install ClamAV and update its signatures with freshclam before scanning.");
    EXPECT_EQ(page->detectionsLine(), "Detections: 1");
    EXPECT_EQ(page->detections()->rowCount(), 1);
    EXPECT_TRUE(page->controlsEnabled());
}

TEST_F(ProtectionViewModelTest, WhileScanningAndStoppingTheControlsFollowTheModel) {
    // Starts from a failed scan so that a message exists; `check` then proves that the new scan
    // has cleared it.
    ASSERT_TRUE(completeProtectionScan(*model, fake, protectionTestHome, Failure{Failure::Kind::scan, "broken"}));
    ASSERT_TRUE(page->hasMessage());
    fake.progressPath = "/home/tester/Documents/report.pdf";
    page->startScan();
    struct Expect {
        const char* state;
        bool controls;
        bool stop;
        QString progress;
    };
    // Takes the values that differ between scanning and stopping, and asserts for both that the
    // earlier outcome, message and count are hidden.
    const auto check = [&](const Expect& expected) {
        SCOPED_TRACE(expected.state);
        EXPECT_TRUE(page->isScanning());
        EXPECT_EQ(page->controlsEnabled(), expected.controls);
        EXPECT_EQ(page->stopEnabled(), expected.stop);
        EXPECT_EQ(page->progressText(), expected.progress);
        EXPECT_FALSE(page->hasOutcome());
        EXPECT_FALSE(page->hasMessage());
        EXPECT_EQ(page->detectionsLine(), "");
    };
    // Before any progress arrives, there is no current file to show.
    EXPECT_FALSE(page->showsCurrentFile());
    check({"scanning", false, true, QStringLiteral("Scanning files\u2026")});
    // The path is reported from the running scan and reaches the page only once events are
    // processed.
    ASSERT_TRUE(fixtures::pumpEventsUntil([&] { return page->showsCurrentFile(); }));
    EXPECT_EQ(page->currentFile(), "/home/tester/Documents/report.pdf");
    page->selectMode("full");
    EXPECT_EQ(page->scanMode(), "lite");  // the picker is disabled
    page->stopScan();
    // No events are pumped between the stop and this check, so the model still counts as scanning
    // even if the engine has already returned.
    check({"stopping", false, false, QStringLiteral("Stopping scan\u2026")});
    ASSERT_TRUE(fixtures::pumpEventsUntil([&] { return !model->isScanning(); }));
    EXPECT_TRUE(page->controlsEnabled());
    EXPECT_FALSE(page->showsCurrentFile());
    EXPECT_EQ(page->progressText(), "");
}

TEST_F(ProtectionViewModelTest, TheOutcomeShowsTheLocationTheCountTheNoteAndTheRowsInReportOrder) {
    // The reported order, b before a, is the reverse of the alphabetical one, so a page that
    // sorted its rows would fail.
    const auto first = detectionAt("/home/tester/b.com");
    const auto second = detectionAt("/home/tester/a.com");
    struct Case {
        const char* name;
        VirusScanner::Result<Report> outcome;
        bool hasOutcome;
        QString detections;
        QString note;
        bool complete;
        QStringList rows;
        QString message;
    };
    // The two flags in a Report are incomplete, then stopped. When both are set, the note speaks
    // of the stop; the incomplete text appears when only the first is set.
    const std::vector<Case> cases{
        {"clean", Report{}, true, "Detections: 0", "", true, {}, ""},
        {"found",
         Report{{first, second}, false, false},
         true,
         "Detections: 2",
         "",
         true,
         {"/home/tester/b.com", "/home/tester/a.com"},
         ""},
        {"stopped and incomplete",
         Report{{first}, true, true},
         true,
         "Detections: 1",
         "Scan stopped. Detections below are from files checked before stopping.",
         false,
         {"/home/tester/b.com"},
         ""},
        {"incomplete only",
         Report{{}, true, false},
         true,
         "Detections: 0",
         "Scan incomplete. Some files could not be scanned or exceeded engine limits.",
         false,
         {},
         ""},
        {"failed",
         Failure{Failure::Kind::scan, "ClamAV could not complete the scan. LibClamAV Error: x"},
         false,
         "",
         "",
         false,
         {},
         "ClamAV could not complete the scan. LibClamAV Error: x"},
    };
    // All cases share one model, so each also checks that nothing of the previous outcome remains.
    // The failure, for example, follows a finished scan yet must show no location and no count.
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        ASSERT_TRUE(completeProtectionScan(*model, fake, "/home/tester", item.outcome));
        EXPECT_EQ(page->hasOutcome(), item.hasOutcome);
        EXPECT_EQ(page->locationLine(), item.hasOutcome ? QString("Scan location: /home/tester") : QString());
        EXPECT_EQ(page->detectionsLine(), item.detections);
        EXPECT_EQ(page->note(), item.note);
        EXPECT_EQ(page->timingComplete(), item.complete);
        // The identity is the scanned path even after a failure, unlike the location line, which
        // is then empty.
        EXPECT_EQ(page->timingIdentity(), "/home/tester");
        EXPECT_EQ(page->message(), item.message);
        QStringList rows;
        for (int row = 0; row < page->detections()->rowCount(); ++row)
            rows << page->detections()->index(row).data(DetectionListModel::ShownPathRole).toString();
        EXPECT_EQ(rows, item.rows);
    }
}

TEST_F(ProtectionViewModelTest, AConfirmedDetectionMovesOnceWithAReceiptAndItsRowStays) {
    // The size given here is what the receipt later reports as moved.
    const auto kept = detectionAt("/home/tester/a.com", 4096);
    const auto found = detectionAt("/home/tester/b.com", 4096);
    ASSERT_TRUE(completeProtectionScan(*model, fake, protectionTestHome, Report{{kept, found}, false, false}));

    // Cancel (or Escape) clears the request and moves nothing.
    page->askToTrash(1);
    EXPECT_TRUE(page->hasRemoval());
    EXPECT_EQ(page->removalMessage(), "/home/tester/b.com");
    page->cancelRemoval();
    EXPECT_FALSE(page->hasRemoval());
    // Cancelling has to clear the request in the model as well, not just what the page shows.
    EXPECT_FALSE(model->removal());

    page->askToTrash(1);
    // The confirmed move now waits at the fake's gate, so the checks up to
    // `completeProtectionMove` see the page while a removal is in progress.
    page->confirmRemoval();
    EXPECT_FALSE(page->hasRemoval());
    EXPECT_FALSE(page->trashEnabled());
    EXPECT_FALSE(page->controlsEnabled());
    page->askToTrash(0);  // a second removal cannot start meanwhile
    EXPECT_FALSE(page->hasRemoval());
    // A scan is refused as well while the move is pending.
    page->startScan();
    EXPECT_FALSE(page->isScanning());
    ASSERT_TRUE(completeProtectionMove(*model, fake, std::int64_t{4096}));
    // Compares the whole list, so it also proves that the cancelled request and the refused second
    // one never reached the engine.
    EXPECT_EQ(fake.moved(), std::vector{found});

    EXPECT_TRUE(page->hasReceipt());
    EXPECT_EQ(page->receiptHeading(), "Cleanup complete");
    // One item, of the size recorded at detection.
    EXPECT_EQ(page->receiptLineKinds(), (QStringList{"movedBytes", "movedCount"}));
    ASSERT_EQ(page->receiptLines().size(), 2);
    // Uses the same formatter as the application, so the test does not depend on how 4096 bytes
    // are written out.
    EXPECT_EQ(page->receiptLines()[0], QString::fromStdString(formatBytes(4096) + " moved to Trash"));
    EXPECT_TRUE(page->receiptLines()[1].startsWith("1 ")) << page->receiptLines()[1].toStdString();
    // The moved row is kept and marked, so row numbers stay the same after a removal: row 0 is
    // still the untouched file and row 1 the moved one.
    ASSERT_EQ(page->detections()->rowCount(), 2);
    EXPECT_FALSE(page->detections()->index(0).data(DetectionListModel::RemovedRole).toBool());
    EXPECT_TRUE(page->detections()->index(1).data(DetectionListModel::RemovedRole).toBool());
    page->askToTrash(1);  // a removed row has no button
    EXPECT_FALSE(page->hasRemoval());
    page->dismissReceipt();
    EXPECT_FALSE(page->hasReceipt());
    EXPECT_TRUE(page->controlsEnabled());
}

TEST_F(ProtectionViewModelTest, AChangedFileSaysSoAndItsRowKeepsItsButton) {
    const auto found = detectionAt("/home/tester/a.com");
    ASSERT_TRUE(completeProtectionScan(*model, fake, protectionTestHome, Report{{found}, false, false}));
    // Row 0 is the single detection, and its move ends below with the changed-file failure.
    page->askToTrash(0);
    page->confirmRemoval();
    ASSERT_TRUE(completeProtectionMove(*model, fake, Failure::changedFile()));
    EXPECT_EQ(page->message(), "The file changed or the detection could not be confirmed. Run a new scan.");
    // The row is not marked as removed and trashing is enabled again, so the user can retry after
    // the failure.
    EXPECT_FALSE(page->detections()->index(0).data(DetectionListModel::RemovedRole).toBool());
    EXPECT_FALSE(page->hasReceipt());
    EXPECT_TRUE(page->trashEnabled());
}

TEST_F(ProtectionViewModelTest, ARowActsOnItsStoredDetectionWhateverItsNameShows) {
    // The byte 0xE9 followed by "." is not valid UTF-8, so the shown text cannot be turned back
    // into the real path.
    const std::string bytes = std::string("/home/tester/caf") + char(0xE9) + ".com";  // Latin-1, not UTF-8
    const auto found = detectionAt(bytes);
    ASSERT_TRUE(completeProtectionScan(*model, fake, protectionTestHome, Report{{found}, false, false}));
    const QString shown = page->detections()->index(0).data(DetectionListModel::ShownPathRole).toString();
    // U+FFFD is the replacement character, which shows that the display text has lost the original
    // byte.
    EXPECT_TRUE(shown.contains(QChar(0xFFFD))) << shown.toStdString();
    page->askToTrash(0);
    ASSERT_TRUE(model->removal());
    // Compares native bytes, because a removal built from the shown text would name a different
    // file.
    EXPECT_EQ(model->removal()->file.native(), bytes);
    page->confirmRemoval();
    ASSERT_TRUE(completeProtectionMove(*model, fake, std::int64_t{68}));
    ASSERT_EQ(fake.moved().size(), 1u);
    EXPECT_EQ(fake.moved().front().file.native(), bytes);
}

TEST_F(ProtectionViewModelTest, ANewVisitStartsAtLiteWithoutAKeyboardResultWhileTheModelKeepsItsState) {
    const auto found = detectionAt("/home/tester/a.com");
    ASSERT_TRUE(completeProtectionScan(*model, fake, protectionTestHome, Report{{found}, false, false}));
    page->askToTrash(0);
    page->confirmRemoval();
    ASSERT_TRUE(completeProtectionMove(*model, fake, std::int64_t{68}));
    // Moves the page away from its defaults, so that the fresh page's lite mode and missing
    // keyboard result mean something.
    page->selectMode("full");
    page->checkKeyboardListeners();
    // The old page is gone before the new one is made, so whatever the new page shows of the scan
    // must come from the model.
    page.reset();

    auto again = makePage();
    EXPECT_EQ(again->scanMode(), "lite");
    EXPECT_FALSE(again->hasKeyboardResult());
    EXPECT_EQ(again->detectionsLine(), "Detections: 1");
    EXPECT_TRUE(again->detections()->index(0).data(DetectionListModel::RemovedRole).toBool());
    EXPECT_TRUE(again->hasReceipt());
    // Hands the new page to the fixture, so that TearDown destroys it before the model.
    page = std::move(again);
}

TEST_F(ProtectionViewModelTest, TheToolboxIsAlwaysThereAndEachCheckReplacesTheResult) {
    // A scan is left running on purpose: the keyboard check and the startup folder must work while
    // the scan controls are disabled. TearDown stops it.
    page->startScan();
    ASSERT_TRUE(page->isScanning());
    page->checkKeyboardListeners();
    EXPECT_EQ(page->keyboardResult(), "check 1");
    page->checkKeyboardListeners();
    EXPECT_EQ(page->keyboardResult(), "check 2");

    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto home = std::filesystem::temp_directory_path() / ("protection-config-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, since the entry count
    // below must start from an empty folder.
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    configHome = home;
    // The autostart folder opens whether a desktop made it already or not,
    // never the configuration home around it.
    page->openStartupItems();
    EXPECT_TRUE(std::filesystem::is_directory(home / "autostart"));
    // Succeeds without change when the folder exists, so the second call below runs with the
    // folder already in place.
    std::filesystem::create_directories(home / "autostart");
    page->openStartupItems();
    const auto autostart = QUrl::fromLocalFile(QString::fromStdString((home / "autostart").string()));
    EXPECT_EQ(opened, (QList<QUrl>{autostart, autostart}));
    // Nothing else is made on the way.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home), {}), 1);
    std::filesystem::remove_all(home);
}

TEST_F(ProtectionViewModelTest, TheDetectionListResetsForANewReportAndChangesOneRowForARemoval) {
    // Checks the list model's consistency on every signal it emits, and aborts the test at the
    // first violation.
    QAbstractItemModelTester tester(page->detections(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(page->detections(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(page->detections(), &QAbstractItemModel::dataChanged);
    const auto a = detectionAt("/home/tester/a.com");
    const auto b = detectionAt("/home/tester/b.com");
    ASSERT_TRUE(completeProtectionScan(*model, fake, protectionTestHome, Report{{a, b}, false, false}));
    // The number of resets in one scan is not fixed by this test; it is stored so that the next
    // scan can be compared with it.
    const int afterFirst = static_cast<int>(resets.count());
    EXPECT_GE(afterFirst, 1);
    // The same files found again are a new report all the same.
    ASSERT_TRUE(completeProtectionScan(*model, fake, protectionTestHome, Report{{a, b}, true, false}));
    EXPECT_GT(resets.count(), afterFirst);

    const int resetsBefore = static_cast<int>(resets.count());
    // Drops changes reported during the scans, so the count below covers the removal alone.
    changes.clear();
    page->askToTrash(1);
    page->confirmRemoval();
    ASSERT_TRUE(completeProtectionMove(*model, fake, std::int64_t{68}));
    // A reset here would make a view rebuild all its rows for a change to one of them.
    EXPECT_EQ(resets.count(), resetsBefore);
    ASSERT_EQ(changes.count(), 1);
    // The first two arguments of `dataChanged` are the top-left and bottom-right index. Both being
    // row 1 means that row 0 was not touched.
    EXPECT_EQ(changes.front().at(0).toModelIndex().row(), 1);
    EXPECT_EQ(changes.front().at(1).toModelIndex().row(), 1);
}

TEST(ProtectionCurrentFile, ALongPathStaysOnTwoLinesWithItsStartAndItsFileName) {
    QFont font;
    // A pixel size keeps the text width independent of the screen's resolution setting.
    font.setPixelSize(11);
    const double width = 300;
    const QString start = QStringLiteral("/home/tester/");
    // The start has 13 characters and each folder adds 12, so the loop stops after 48 folders at
    // 589. The file name adds 11, which makes 600, far too long for two lines of 300 pixels.
    QString path = start;
    while (path.size() < 580) path += QStringLiteral("deep folder/");
    path += QStringLiteral("payload.exe");
    const auto shown = middleElidedTwoLines(path, font, width);
    const auto lines = shown.split('\n');
    ASSERT_EQ(lines.size(), 2);
    const QFontMetricsF metrics(font);
    for (const auto& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
    EXPECT_TRUE(lines[0].startsWith(start));
    // The ellipsis opens the second line, so the cut lies at the line break: the first line keeps
    // the start of the path and the second its end.
    EXPECT_TRUE(lines[1].startsWith(QChar(0x2026)));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("/payload.exe")));

    // What fits is shown whole.
    EXPECT_EQ(middleElidedTwoLines(QStringLiteral("/home/a"), font, width), "/home/a");
    EXPECT_EQ(middleElidedTwoLines(QString(), font, width), "");
}

class ProtectionAccessoryTest : public vantorel::testing::StoreTest {};

TEST_F(ProtectionAccessoryTest, TheProtectionRowSpinsExactlyWhileTheWindowsModelScans) {
    // Declared before `content`, whose engine calls into it, so that it is destroyed last.
    GatedProtectionEngine fake;
    auto store = makeStore();
    window::ContentViewModel content(fake.engine());
    content.setStore(store.get());
    // Reads the accessory map anew on each call, so every check sees the current state.
    const auto spins = [&] { return content.accessories()["protection"].toMap()["kind"].toString() == "progress"; };
    EXPECT_FALSE(spins());
    content.protection().scan("/home/tester");
    EXPECT_TRUE(spins());
    // Whatever tab shows.
    store->setSelectedTab(KestroStore::Tab::appCaches);
    EXPECT_TRUE(spins());
    content.protection().stopScan();
    // The run must end before `content` and the fake go out of scope.
    ASSERT_TRUE(fixtures::pumpEventsUntil([&] { return !content.protection().isScanning(); }));
    EXPECT_FALSE(spins());
    // The property must hand out the very object the accessory follows, not a second model.
    EXPECT_EQ(content.property("protection").value<QObject*>(), &content.protection());
}

}  // namespace
}  // namespace vantorel::protection

namespace vantorel::protection {
namespace {

TEST(ProtectionWindowEngine, TheInstalledScannerReadsTheSignatureFolderTheTestBuildNames) {
    // The setting is static and so outlives any one object. It is set for the first engine and
    // cleared before the second, which also leaves nothing behind for later tests.
    window::ContentViewModel::setScannerDatabase(std::filesystem::path("/run/signatures"));
    const auto named = window::ContentViewModel::protectionEngine().installed();
    window::ContentViewModel::setScannerDatabase(std::nullopt);
    const auto plain = window::ContentViewModel::protectionEngine().installed();
    // The bootstrap installs ClamAV; without it there is nothing to point anywhere.
    ASSERT_TRUE(named && plain) << "clamscan is not installed";
    EXPECT_EQ(named->database, std::filesystem::path("/run/signatures"));
    // The folder setting must change the database alone, not which scanner program is found.
    EXPECT_EQ(named->executable, plain->executable);
    EXPECT_EQ(plain->database, std::nullopt);
}

}  // namespace
}  // namespace vantorel::protection
