/*
 * Shows the drives card, the snapshot row and the models row each in a real window, operates them
 * by mouse and keyboard, and saves a picture of their states in light and dark. A test builds a
 * model over fixture data, puts a QML body around it in a SystemCardsWindow, and finds items by
 * object name to click them or read their text. Work started by a click can finish later, so tests
 * wait on the model or store before they check the text or take the picture. Models are declared
 * before their window, so the window is destroyed first.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <deque>
#include <functional>
#include <mutex>

#include <qcoro/qcorotask.h>

#include "Platform/UserDefaults.h"
#include "Services/SystemModels/State/ModelStoreFakes.h"
#include "Views/Overview/OverviewDrivesViewModel.h"
#include "Views/Overview/OverviewModelsRowModel.h"
#include "Views/Overview/OverviewSnapshotRowModel.h"
#include "ui/KitFixtures.h"
#include "support/LocalTimeZone.h"
#include "support/MountTableFixture.h"
#include "support/QmlHarness.h"
#include "support/TempHome.h"

namespace vantorel::overview {
namespace {

namespace fs = std::filesystem;
using fixtures::AppearanceOverride;
using fixtures::QmlHarness;

// mkpath with "." creates the folder itself along with missing parents, and succeeds if it already
// exists.
QString systemCardsScreenshotFolder() {
    QDir folder(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
    folder.mkpath(QStringLiteral("."));
    return folder.absolutePath();
}

// Searches depth first through visual children, not QObject children, and returns the first match
// or null. With duplicate names, the earliest in that order wins.
QQuickItem* systemCardsItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name) return root;
    for (auto* child : root->childItems())
        if (auto* found = systemCardsItem(child, name)) return found;
    return nullptr;
}

// Opacity is each item's own value and isn't passed down, so a faded-out ancestor is found only by
// walking up. An item without width or height also counts as not shown.
bool systemCardsShown(const QQuickItem* item) {
    for (auto* up = item; up; up = up->parentItem())
        if (!up->isVisible() || up->opacity() <= 0.0) return false;
    return item->width() > 0 && item->height() > 0;
}

// A card of the overview alone in a window, over a view model the test
// holds.
class SystemCardsWindow {
public:
    SystemCardsWindow(const QString& body, QObject* model, int width, int height) {
        // The models live on the test's stack, so the QML engine must not take ownership and
        // delete them.
        QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
        // The body replaces %1 and reaches the model as window.model. The model is a required
        // property, so it has to be supplied at creation along with the size.
        window_ = harness_.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property QtObject model
    visible: true
    color: AppColors.surfaceBase
    %1
})")
                                      .arg(body),
                                  {{"model", QVariant::fromValue(model)}, {"width", width}, {"height", height}});
        // A window that failed to load or was not exposed leaves exposed_ false; quick() then
        // returns null, and a test's assertion on it stops there.
        if (window_) exposed_ = QTest::qWaitForWindowExposed(qobject_cast<QQuickWindow*>(window_.get()));
        QmlHarness::process(100);
    }
    ~SystemCardsWindow() {
        // Destroys the window here and then runs the pending deferred deletions, while harness_
        // and the test's model still exist. Left for later, those deletions could run after what
        // they refer to is gone.
        window_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QQuickWindow* quick() const { return exposed_ ? qobject_cast<QQuickWindow*>(window_.get()) : nullptr; }
    QQuickItem* item(const QString& name) const {
        return quick() ? systemCardsItem(quick()->contentItem(), name) : nullptr;
    }
    bool shown(const QString& name) const {
        auto* found = item(name);
        return found && systemCardsShown(found);
    }
    // Clicks the item's centre in window coordinates, then runs the event loop briefly so that
    // handlers and bindings have taken effect on return. A failed assertion leaves this helper,
    // not the calling test.
    void click(const QString& name) const {
        auto* found = item(name);
        ASSERT_TRUE(found) << name.toStdString();
        QTest::mouseClick(quick(), Qt::LeftButton, {},
                          found->mapToScene({found->width() / 2, found->height() / 2}).toPoint());
        QmlHarness::process(50);
    }
    // The key goes to the window, so whichever item has focus decides what it does.
    void key(Qt::Key key) const {
        QTest::keyClick(quick(), key);
        QmlHarness::process(50);
    }
    void save(const QString& name, const QString& mode) const {
        // Gives transitions time to settle before the frame is taken. It also runs the event loop,
        // so pending work can finish before the picture.
        QmlHarness::process(300);
        const QImage image = quick()->grabWindow();
        ASSERT_FALSE(image.isNull());
        const QString path = QStringLiteral("%1/%2-%3.png").arg(systemCardsScreenshotFolder(), name, mode);
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }

private:
    // Declared before window_, so it's destroyed after it.
    QmlHarness harness_;
    std::unique_ptr<QObject> window_;
    bool exposed_ = false;
};

// The width leaves 24 on either side: in a window of 700 the card is 652 wide.
const char* const drivesCardBody = R"(OverviewDrivesView {
        x: 24
        y: 24
        width: window.width - 48
        // qmllint disable
        viewModel: window.model
        // qmllint enable
    })";

// A writable drive "Backup" and a memory disk of a fixture machine.
class OverviewDrivesWindowTest : public ::testing::Test {
protected:
    // The folders exist before the mount table names them. Both entries are mounted "rw", yet the
    // tests expect the tmpfs one to refuse a choice of files.
    void SetUp() override {
        fs::create_directories(driveFolder);
        fs::create_directories(home.roots().volumes / "RAMDISK");
        fixtures::writeMountTable(home.roots().mountInfo, {{driveFolder, "ext4", "rw", "/dev/vantorel-fixture-backup"},
                                                           {home.roots().volumes / "RAMDISK", "tmpfs", "rw", "tmpfs"}});
    }
    // The drives as listed, with figures that do not depend on the machine.
    std::vector<MountedCleanupDrive> fixedDrives() const {
        auto drives = MountedCleanupDrive::read();
        // Replaces the measured figures: 500 minus 487.7 GB available gives the 12.3 GB used that
        // the card is expected to show. The memory disk gets figures of its own.
        for (auto& drive : drives)
            drive.capacity = drive.writable ? std::optional(VolumeCapacity{500'000'000'000, 487'700'000'000})
                                            : std::optional(VolumeCapacity{8'000'000'000, 7'900'000'000});
        return drives;
    }
    fs::path file(const std::string& name, size_t bytes) const {
        return home.writeFile((driveFolder / name).string(), std::string(bytes, 'x'));
    }
    // Keeps the order of the paths, which the review's numbered rows rely on.
    static QList<QUrl> urls(const std::vector<fs::path>& paths) {
        QList<QUrl> list;
        for (const auto& path : paths) list << QUrl::fromLocalFile(QString::fromStdString(path.string()));
        return list;
    }
    QUrl backupURL() const { return QUrl::fromLocalFile(QString::fromStdString(driveFolder.string())); }

    fixtures::TempHome home;
    // Built from `home`, so it has to stay declared after it.
    const fs::path driveFolder = home.roots().volumes / "Backup";
};

TEST_F(OverviewDrivesWindowTest, TheReviewAsksBeforeMovingAndTheReceiptFollows) {
    OverviewDrivesViewModel model([this] { return fixedDrives(); });
    SystemCardsWindow window(QString::fromLatin1(drivesCardBody), &model, 700, 520);
    ASSERT_TRUE(window.quick());
    // The card listed the drives as it came on screen.
    ASSERT_TRUE(window.shown(QStringLiteral("overview.drive.1")));
    EXPECT_FALSE(window.shown(QStringLiteral("overview.drives.empty")));
    EXPECT_EQ(window.item(QStringLiteral("overview.drive.0.capacity"))->property("text").toString(),
              QStringLiteral("12.3 GB used · 487.7 GB available"));
    EXPECT_FALSE(window.item(QStringLiteral("overview.drive.1.choose"))->isEnabled());
    EXPECT_TRUE(window.shown(QStringLiteral("overview.drive.1.notWritable")));
    EXPECT_FALSE(window.shown(QStringLiteral("overview.drive.0.notWritable")));

    const auto photo = file("beach.jpg", 3000);
    const auto clip = file("clip.mov", 2000);
    // Hands the files straight to the model, so no file dialog is involved.
    model.choose(backupURL(), urls({photo, clip}));
    QmlHarness::process(100);
    ASSERT_TRUE(window.shown(QStringLiteral("overview.drives.review")));
    const auto* sheet = window.item(QStringLiteral("overview.drives.review"));
    EXPECT_EQ(sheet->width(), 540);
    EXPECT_EQ(sheet->height(), 280);
    // Rows count from zero, so path.1 is the second file chosen, the clip.
    EXPECT_EQ(window.item(QStringLiteral("overview.drives.review.path.1"))->property("text").toString(),
              QString::fromStdString(clip.string()));
    // "Move to Trash" has no key; Escape is "Cancel".
    window.key(Qt::Key_Return);
    // The review still stands and the photo is still in place, so Return neither confirmed nor
    // dismissed anything.
    EXPECT_TRUE(model.hasReview());
    EXPECT_TRUE(fs::exists(photo));
    window.key(Qt::Key_Escape);
    EXPECT_FALSE(model.hasReview());
    EXPECT_TRUE(fs::exists(photo));

    // Escape dropped the review, so the same files have to be chosen again before the move.
    model.choose(backupURL(), urls({photo, clip}));
    QmlHarness::process(100);
    window.click(QStringLiteral("overview.drives.review.move"));
    // The move may finish after the click returns; the receipt's button coming on screen marks its
    // end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.shown(QStringLiteral("receiptSheet.done")); }, 10'000));
    EXPECT_EQ(window.item(QStringLiteral("overview.drives.message"))->property("text").toString(),
              QStringLiteral("Moved 2 file(s) to the Trash on Backup."));
    EXPECT_EQ(window.item(QStringLiteral("receiptSheet.line.movedCount"))->property("text").toString(),
              QStringLiteral("2 items moved to Trash"));
    // Looks at the disk itself, so a message claiming success isn't enough to pass.
    EXPECT_FALSE(fs::exists(photo));
    window.click(QStringLiteral("receiptSheet.done"));
    EXPECT_FALSE(model.hasReceipt());
    // Closing the receipt leaves the card's own message in place.
    EXPECT_TRUE(window.shown(QStringLiteral("overview.drives.message")));
}

class OverviewDrivesScreenshots : public OverviewDrivesWindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OverviewDrivesScreenshots, RenderEachStateOfTheCard) {
    const QString mode = QString::fromLatin1(GetParam());
    AppearanceOverride appearance(mode, true);
    {
        OverviewDrivesViewModel none([] { return std::vector<MountedCleanupDrive>{}; });
        SystemCardsWindow window(QString::fromLatin1(drivesCardBody), &none, 700, 200);
        EXPECT_TRUE(window.shown(QStringLiteral("overview.drives.empty")));
        window.save(QStringLiteral("overview-drives-none"), mode);
    }
    OverviewDrivesViewModel model([this] { return fixedDrives(); });
    SystemCardsWindow window(QString::fromLatin1(drivesCardBody), &model, 700, 420);
    window.save(QStringLiteral("overview-drives-listed"), mode);

    model.choose(backupURL(), urls({file("Photos/beach.jpg", 4000), file("clip.mov", 9000)}));
    window.save(QStringLiteral("overview-drives-review"), mode);

    // The move's result mostly arrives through the event loop, and the
    // frame grabbed before it shows the card at work; a move that ended
    // before its result was awaited reports inside the call, with no such
    // frame to take.
    model.confirmReview();
    if (model.card()->cleaning()) {
        // Grabs directly instead of calling save(), which would run the event loop for 300 ms and
        // could let the move finish before the frame is taken.
        const QImage moving = window.quick()->grabWindow();
        EXPECT_TRUE(
            moving.save(QStringLiteral("%1/overview-drives-moving-%2.png").arg(systemCardsScreenshotFolder(), mode)));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.hasReceipt(); }, 10'000));
    window.save(QStringLiteral("overview-drives-receipt"), mode);
}

// The appearance is part of each picture's name, so the two runs don't overwrite each other.
INSTANTIATE_TEST_SUITE_P(Appearances, OverviewDrivesScreenshots, ::testing::Values("light", "dark"));

// ---- Snapshot row ---------------------------------------------------------------

// The snapshot tool of a machine that has one: listings and figures the
// test queues.
class SnapshotRowMachine {
public:
    std::deque<std::optional<LocalSnapshots>> listings{std::nullopt};
    // One repeated figure means no space gained, so a removal reports no freed amount until a test
    // queues a larger second figure.
    std::deque<std::optional<VolumeCapacity>> capacities{VolumeCapacity{500'000'000'000, 100'000'000'000}};

    LocalSnapshotStore::Operations operations() {
        LocalSnapshotStore::Operations operations;
        operations.read = [this] { return next(listings); };
        // Deletes nothing; the next queued listing decides which snapshots appear to have gone.
        operations.deleteStamps = [](const std::vector<std::string>&) {};
        operations.readCapacity = [this] { return next(capacities); };
        operations.sleep = [](VolumeCapacityReader::Seconds) {};
        return operations;
    }

private:
    // The last entry stays in the queue and repeats, so a further reading by the store still finds
    // a value.
    template <typename T>
    T next(std::deque<T>& queue) {
        std::lock_guard lock(mutex_);
        auto value = queue.front();
        if (queue.size() > 1) queue.pop_front();
        return value;
    }
    // The store may read from a worker. Tests refill the queues without the lock, between
    // operations.
    std::mutex mutex_;
};

// The stamp has to parse, since the date is dereferenced unchecked.
LocalSnapshot snapshotRowSnapshot(const char* stamp, const char* suffix = ".local") {
    return {std::string("com.apple.TimeMachine.") + stamp + suffix, stamp, *LocalSnapshotReader::date(stamp)};
}

// The card takes its height from the row's implicit height, so it follows the row when its text or
// controls change.
const char* const snapshotRowBody = R"(Rectangle {
        x: 24
        y: 24
        width: window.width - 48
        height: snapshotRow.implicitHeight
        radius: 14
        color: AppColors.surfaceCard
        OverviewSnapshotRow {
            id: snapshotRow
            width: parent.width
            // qmllint disable
            model: window.model
            // qmllint enable
        }
    })";

class OverviewSnapshotRowScreenshots : public ::testing::TestWithParam<const char*> {
protected:
    // A fixture member, so the zone is in force before the test body turns its stamps into dates.
    fixtures::LocalTimeZone zone{"UTC0"};
};

TEST_P(OverviewSnapshotRowScreenshots, RenderTheRowAndItsConfirmation) {
    const QString mode = QString::fromLatin1(GetParam());
    AppearanceOverride appearance(mode, true);
    const auto a = snapshotRowSnapshot("2026-11-17-090000");
    const auto b = snapshotRowSnapshot("2026-11-18-090000");
    const auto newest = snapshotRowSnapshot("2026-11-20-110000");
    SnapshotRowMachine machine;
    LocalSnapshotStore store(machine.operations());
    OverviewSnapshotRowModel row;
    // Noon on the 20th makes the newest snapshot one hour old, too young for the row to offer Disk
    // Utility by age.
    row.setNow(*LocalSnapshotReader::date("2026-11-20-120000"));
    int diskUtilityOpenings = 0;
    row.setOpenDiskUtility([&] { ++diskUtilityOpenings; });
    // The store hasn't been read yet, which is what puts the row in its checking state for the
    // first picture.
    row.setStore(&store);
    SystemCardsWindow window(QString::fromLatin1(snapshotRowBody), &row, 720, 360);
    ASSERT_TRUE(window.quick());
    EXPECT_FALSE(window.shown(QStringLiteral("overview.snapshotRow.remove")));
    window.save(QStringLiteral("overview-snapshots-checking"), mode);

    // Of the three, the newest is kept, so a and b are removable and the confirmation asks about
    // two.
    machine.listings = {LocalSnapshots({a, b, newest})};
    QCoro::waitFor(store.refresh());
    ASSERT_TRUE(window.shown(QStringLiteral("overview.snapshotRow.remove")));
    window.save(QStringLiteral("overview-snapshots-remove"), mode);

    // The confirmation opens under the button; Escape closes it, removing
    // nothing.
    window.click(QStringLiteral("overview.snapshotRow.remove"));
    ASSERT_TRUE(row.hasPlan());
    EXPECT_TRUE(window.shown(QStringLiteral("overview.snapshotConfirmation.title")));
    EXPECT_EQ(window.item(QStringLiteral("overview.snapshotConfirmation.title"))->property("text").toString(),
              QStringLiteral("Remove 2 Time Machine snapshots?"));
    window.save(QStringLiteral("overview-snapshots-confirmation"), mode);
    window.key(Qt::Key_Escape);
    EXPECT_FALSE(row.hasPlan());
    // No removal was recorded, so Escape closed the confirmation without starting one.
    EXPECT_FALSE(store.lastRemoval());

    // "Remove Snapshots": one of two stays.
    machine.listings = {LocalSnapshots({a, b, newest}), LocalSnapshots({b, newest})};
    window.click(QStringLiteral("overview.snapshotRow.remove"));
    window.click(QStringLiteral("overview.snapshotConfirmation.confirm"));
    EXPECT_FALSE(row.hasPlan());
    // Waits for a recorded result as well as for the work to stop, since a removal that hadn't
    // begun would also count as not removing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.lastRemoval().has_value() && !store.isRemoving(); }, 10'000));
    EXPECT_EQ(window.item(QStringLiteral("overview.snapshotRow.detail"))->property("text").toString(),
              QStringLiteral("Removed 1, but 1 couldn't be removed"));
    window.save(QStringLiteral("overview-snapshots-some-left"), mode);

    // The rest goes; what stays is kept, and old enough to hand to Disk Utility.
    machine.listings = {LocalSnapshots({b, newest}), LocalSnapshots({newest})};
    // Available space goes from 100 to 103 GB, which gives the 3 GB in the expected text.
    machine.capacities = {VolumeCapacity{500'000'000'000, 100'000'000'000},
                          VolumeCapacity{500'000'000'000, 103'000'000'000}};
    window.click(QStringLiteral("overview.snapshotRow.remove"));
    window.click(QStringLiteral("overview.snapshotConfirmation.confirm"));
    // lastRemoval() still holds the earlier result and can't mark the end of this removal, so the
    // wait looks for the listing with one snapshot.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.isRemoving() && store.snapshots()->count() == 1; }, 10'000));
    EXPECT_EQ(window.item(QStringLiteral("overview.snapshotRow.detail"))->property("text").toString(),
              QStringLiteral("Removed 1 and freed 3 GB, kept the newest"));
    window.save(QStringLiteral("overview-snapshots-removed"), mode);
    // The newest snapshot is now 49 hours old, past the one-day limit, and nothing else is left to
    // remove.
    row.setNow(*LocalSnapshotReader::date("2026-11-22-120000"));
    // Lets the bindings react to the new time before the button is looked up.
    QmlHarness::process(50);
    ASSERT_TRUE(window.shown(QStringLiteral("overview.snapshotRow.diskUtility")));
    window.save(QStringLiteral("overview-snapshots-disk-utility"), mode);
    window.click(QStringLiteral("overview.snapshotRow.diskUtility"));
    EXPECT_EQ(diskUtilityOpenings, 1);
}

INSTANTIATE_TEST_SUITE_P(Appearances, OverviewSnapshotRowScreenshots, ::testing::Values("light", "dark"));

// ---- Models row ------------------------------------------------------------------

const char* const modelsRowBody = R"(Rectangle {
        x: 24
        y: 24
        width: window.width - 48
        height: modelsRow.implicitHeight
        radius: 14
        color: AppColors.surfaceCard
        OverviewModelsRow {
            id: modelsRow
            width: parent.width
            // qmllint disable
            model: window.model
            // qmllint enable
        }
    })";

class OverviewModelsRowScreenshots : public ::testing::TestWithParam<const char*> {
protected:
    // Places the fake system's profiles under the temporary home, before any services are made
    // from it.
    OverviewModelsRowScreenshots() { system.profileFolder = home.base() / "runtime" / "profiles"; }

    fixtures::TempHome home;
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    modelfakes::FakeSystem system;
};

TEST_P(OverviewModelsRowScreenshots, RenderTheRowItsConfirmationAndARemoval) {
    const QString mode = QString::fromLatin1(GetParam());
    AppearanceOverride appearance(mode, true);
    const auto& catalog = modelfakes::catalog();
    // Sets 0 and 2 present; set 3 removed earlier, so both offers stand.
    system.readings = {modelfakes::readingWith({0, 2})};
    // The earlier removal is set up in two places: a block on the set's asset type and its name
    // under the removed-sets key.
    system.setBlocks({catalog[3].assetType});
    defaults->set(AppleIntelligenceStoreRules::removedSetsKey, nlohmann::json::array({catalog[3].name}));
    auto services = system.services();
    // Covers three different usages, off, in use and unknown, so the confirmation has each of them
    // to present.
    services.otherAccounts = [] {
        return std::vector<AppleIntelligenceAccount>{{"anna", AppleIntelligenceAccount::Usage::off},
                                                     {"ben", AppleIntelligenceAccount::Usage::usesAppleIntelligence},
                                                     {"cy", AppleIntelligenceAccount::Usage::unknown}};
    };
    AppleIntelligenceModelStore store(defaults, services, true);
    QCoro::waitFor(store.refresh());
    OverviewModelsRowModel row;
    row.setStore(&store);
    SystemCardsWindow window(QString::fromLatin1(modelsRowBody), &row, 760, 900);
    ASSERT_TRUE(window.quick());
    // The accounts may arrive after the refresh has ended, so they are awaited separately; the
    // confirmation opened below lists them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.otherAccounts().size() == 3; }, 5'000));
    ASSERT_TRUE(window.shown(QStringLiteral("overview.modelsRow.downloadAgain")));
    ASSERT_TRUE(window.shown(QStringLiteral("overview.modelsRow.remove")));
    window.save(QStringLiteral("overview-models-idle"), mode);

    window.click(QStringLiteral("overview.modelsRow.remove"));
    ASSERT_TRUE(row.hasPlan());
    EXPECT_TRUE(window.shown(QStringLiteral("overview.modelsConfirmation.accounts")));
    window.save(QStringLiteral("overview-models-confirmation"), mode);
    window.key(Qt::Key_Escape);
    EXPECT_FALSE(row.hasPlan());
    // Neither the refresh nor the dismissed confirmation called the worker.
    EXPECT_TRUE(system.calls.empty());

    // "Remove Models": the row follows the store through its phases; at the
    // first release it shows "Stop". (No picture is taken there: drawing
    // one waits inside the store's call, which the main thread's watchdog
    // rightly refuses.)
    system.setBlocks({catalog[0].assetType, catalog[2].assetType, catalog[3].assetType});
    // Both sets are present in the first reading and none in the second, which is how the removal
    // is seen to have worked.
    system.readings = {modelfakes::readingWith({0, 2}), modelfakes::readingWith({})};
    // The `shown` figures rise by 3 GB and the `raw` ones by 2 GB. The expected "freed 3 GB"
    // therefore proves that the row reports the former.
    system.shown = {100 * modelfakes::GB, 103 * modelfakes::GB, 103 * modelfakes::GB};
    system.raw = {50 * modelfakes::GB, 52 * modelfakes::GB};
    // Copied before the worker is replaced, so the wrapper can pass calls on to the original
    // instead of calling itself.
    const auto answer = system.worker;
    bool sawRelease = false;
    system.worker = [&](const modelfakes::WorkerCall& call) {
        // Looks at the first "reset" call only; later ones go straight to the original worker.
        if (call.operation == "reset" && !sawRelease) {
            sawRelease = true;
            EXPECT_EQ(row.controlKind(), "stop");
        }
        return answer(call);
    };
    window.click(QStringLiteral("overview.modelsRow.remove"));
    window.click(QStringLiteral("overview.modelsConfirmation.confirm"));
    EXPECT_FALSE(row.hasPlan());
    // The phase alone could still be idle from before the removal began; the recorded outcome
    // shows that it ran to its end.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return store.phase() == AppleIntelligenceModelStore::Phase::idle && store.lastOutcome().has_value(); },
        10'000));
    // Without this, the check for "stop" could be skipped unnoticed if no "reset" call came.
    EXPECT_TRUE(sawRelease);
    EXPECT_EQ(window.item(QStringLiteral("overview.modelsRow.detail"))->property("text").toString(),
              QStringLiteral("Removed, freed 3 GB"));
    window.save(QStringLiteral("overview-models-removed"), mode);
}

INSTANTIATE_TEST_SUITE_P(Appearances, OverviewModelsRowScreenshots, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel::overview
