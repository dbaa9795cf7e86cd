/*
 * Exercises the drives card of the overview page from two sides. The first test hands the view
 * model a list held in memory and checks how capacities become text and which model signals a
 * refresh sends. The others run on a temporary home with a written mount table and real files, and
 * follow one path: appear() loads the rows, choose() filters files into a review, confirmReview()
 * starts the move, and the card's message and the receipt tell the outcome. Rows exist only after
 * appear(), and a move has ended only once cleaning() is false again.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

#include "Views/Overview/OverviewDrivesViewModel.h"
#include "support/FileText.h"
#include "support/MountTableFixture.h"
#include "support/QmlHarness.h"
#include "support/TempHome.h"

namespace vantorel::overview {
namespace {

namespace fs = std::filesystem;

// The url is built before the name is moved into the drive; the other way round it would be built
// from a moved-from string.
MountedCleanupDrive listedDrive(std::string name, std::optional<VolumeCapacity> capacity, bool writable) {
    MountedCleanupDrive drive;
    drive.url = "/media/user/" + name;
    drive.name = std::move(name);
    drive.capacity = capacity;
    drive.writable = writable;
    return drive;
}

// Serves for files as well as folders: the tests pass chosen files through it too.
QUrl folderURL(const fs::path& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

TEST(OverviewDriveRowsTest, EachDriveShowsItsNameCapacityAndWhetherFilesCanBeChosen) {
    struct Case {
        std::optional<VolumeCapacity> capacity;
        bool writable;
        QString capacityText;
    };
    // Used space is total minus free, in decimal units: 500'000'000'000 - 487'700'000'000 =
    // 12'300'000'000, shown as 12.3 GB. In the last case 1'000 - 2'000 would be -1'000, so used
    // reads 0 bytes while the free figure is shown as it was given. Without a capacity the text is
    // empty, yet the drive can still be chosen from.
    const std::vector<Case> cases{
        {VolumeCapacity{500'000'000'000, 487'700'000'000}, true, QStringLiteral("12.3 GB used · 487.7 GB available")},
        {std::nullopt, true, QString()},
        {VolumeCapacity{64'000'000'000, 64'000'000'000}, false, QStringLiteral("0 bytes used · 64 GB available")},
        // A reading whose free space exceeds the total never reads as negative.
        {VolumeCapacity{1'000, 2'000}, true, QStringLiteral("0 bytes used · 2 KB available")},
    };
    std::vector<MountedCleanupDrive> listed;
    for (size_t i = 0; i < cases.size(); ++i)
        listed.push_back(listedDrive("Drive " + std::to_string(i), cases[i].capacity, cases[i].writable));

    // The lambda captures the list by reference, so the later edits to it reach the model at the
    // next refresh().
    OverviewDrivesViewModel model([&] { return listed; });
    // Stays attached for the whole test, so a row change announced wrongly by appear() or a
    // refresh ends the run at that point.
    QAbstractItemModelTester tester(model.drives(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(model.isEmpty());
    EXPECT_EQ(model.drives()->rowCount(), 0);
    model.appear();
    EXPECT_FALSE(model.isEmpty());
    ASSERT_EQ(model.drives()->rowCount(), static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto at = model.drives()->index(static_cast<int>(i));
        EXPECT_EQ(at.data(OverviewDriveListModel::NameRole).toString(), QStringLiteral("Drive %1").arg(i));
        EXPECT_EQ(at.data(OverviewDriveListModel::CapacityTextRole).toString(), cases[i].capacityText) << i;
        EXPECT_EQ(at.data(OverviewDriveListModel::WritableRole).toBool(), cases[i].writable) << i;
        // Choosing follows writability here because no move is running; a running move turns it
        // off for writable drives too.
        EXPECT_EQ(at.data(OverviewDriveListModel::CanChooseRole).toBool(), cases[i].writable) << i;
        EXPECT_EQ(at.data(OverviewDriveListModel::FolderRole).toUrl(), folderURL(listed[i].url));
    }

    // A refresh with one capacity changed touches that row only; a drive
    // that leaves resets the list.
    QSignalSpy changedRows(model.drives(), &QAbstractItemModel::dataChanged);
    // Both spies are made after appear(), so the first load does not count towards the numbers
    // below.
    QSignalSpy reset(model.drives(), &QAbstractItemModel::modelReset);
    listed[1].capacity = VolumeCapacity{2'000'000'000, 1'000'000'000};
    model.card()->refresh();
    // An assertion rather than an expectation, since front() on an empty spy would be undefined.
    ASSERT_EQ(changedRows.size(), 1);
    EXPECT_EQ(changedRows.front().front().toModelIndex().row(), 1);
    EXPECT_EQ(model.drives()->rows()[1].capacityText, QStringLiteral("1 GB used · 1 GB available"));
    EXPECT_EQ(reset.size(), 0);
    listed.pop_back();
    model.card()->refresh();
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(model.drives()->rowCount(), static_cast<int>(cases.size()) - 1);
}

// One writable drive "Backup" of a fixture machine, mounted by its table.
class OverviewDrivesViewModelTest : public ::testing::Test {
protected:
    // The mount table has to be in place before appear() reads the drives. The tests address
    // Backup as row 0 and Memory as row 1, so a different count or order stops here, before a test
    // body runs.
    void SetUp() override {
        fs::create_directories(driveFolder);
        // Both entries are mounted "rw", yet the tests expect the tmpfs one to refuse choosing:
        // the mount option alone does not make a drive writable for the card.
        fixtures::writeMountTable(home.roots().mountInfo, {{driveFolder, "ext4", "rw", "/dev/vantorel-fixture-backup"},
                                                           {home.roots().volumes / "Memory", "tmpfs", "rw", "tmpfs"}});
        fs::create_directories(home.roots().volumes / "Memory");
        tester = std::make_unique<QAbstractItemModelTester>(model.drives(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.appear();
        ASSERT_EQ(model.drives()->rowCount(), 2);
        ASSERT_EQ(model.drives()->rows()[0].name, QStringLiteral("Backup"));
    }
    fs::path file(const std::string& name, const std::string& contents) const {
        return home.writeFile((driveFolder / name).string(), contents);
    }
    static QList<QUrl> urls(const std::vector<fs::path>& paths) {
        QList<QUrl> list;
        for (const auto& path : paths) list << folderURL(path);
        return list;
    }
    // Waiting with qWaitFor keeps events running, so the end of the move can arrive. A timeout
    // leaves only this helper, not the calling test, whose own expectations then still run.
    void moveAndWait() {
        model.confirmReview();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.card()->cleaning(); }, 10'000));
    }

    // Members are built in this order: driveFolder is computed from home, so home must come first.
    // The tester is destroyed before the model it watches.
    fixtures::TempHome home;
    const fs::path driveFolder = home.roots().volumes / "Backup";
    OverviewDrivesViewModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(OverviewDrivesViewModelTest, TheReviewListsOnlyTheFilesThatPassTheDrivesChecks) {
    const auto photo = file("Photos/beach.jpg", "sand");
    const auto clip = file("clip.mov", "waves");
    const auto folder = driveFolder / "Photos";
    const auto link = driveFolder / "link.jpg";
    // The link points at a file that is itself accepted, so leaving it out can only be due to its
    // being a link.
    fs::create_symlink(photo, link);
    const QString skipped = QStringLiteral("Skipped files that could not be verified on this drive.");

    struct Case {
        const char* what;
        std::vector<fs::path> chosen;
        QStringList reviewed;  // empty: no review opens
    };
    const std::vector<Case> cases{
        {"a folder among files", {photo, folder, clip}, {QString::fromStdString(photo), QString::fromStdString(clip)}},
        {"a link among files", {link, photo, clip}, {QString::fromStdString(photo), QString::fromStdString(clip)}},
        {"only ineligible items", {folder, link}, {}},
    };
    for (const auto& c : cases) {
        // Closes the review left by the previous case, so hasReview() speaks for this case alone.
        model.cancelReview();
        model.choose(folderURL(driveFolder), urls(c.chosen));
        EXPECT_EQ(model.hasReview(), !c.reviewed.isEmpty()) << c.what;
        // Accepted files keep the order in which they were chosen.
        EXPECT_EQ(model.reviewPaths(), c.reviewed) << c.what;
        EXPECT_EQ(model.card()->messageText(), skipped) << c.what;
    }
    // A cancelled dialog keeps the line; a drive that is no longer listed
    // takes nothing.
    model.choose(folderURL(driveFolder), {});
    EXPECT_EQ(model.card()->messageText(), skipped);
    EXPECT_FALSE(model.hasReview());
    // The clip itself would pass on Backup; it is the unlisted drive folder that makes this choice
    // fail.
    model.choose(folderURL(home.roots().volumes / "Gone"), urls({clip}));
    EXPECT_FALSE(model.hasReview());

    // A choice in which every file passes also clears the skipped line left by the earlier ones.
    model.choose(folderURL(driveFolder), urls({clip}));
    ASSERT_TRUE(model.hasReview());
    EXPECT_EQ(model.reviewSubtitle(), QStringLiteral("Review the selected files on Backup."));
    EXPECT_FALSE(model.card()->hasMessage());
    // The not-writable drive offers no choosing and takes no choice.
    model.cancelReview();
    EXPECT_FALSE(model.drives()->rows()[1].canChoose);
    // The file really exists on that drive, so the refusal is not down to a missing path.
    model.choose(folderURL(home.roots().volumes / "Memory"),
                 urls({home.writeFile((home.roots().volumes / "Memory/a").string(), "a")}));
    EXPECT_FALSE(model.hasReview());
}

TEST_F(OverviewDrivesViewModelTest, MovingLocksTheDrivesThenReportsWithAReceipt) {
    const auto photo = file("beach.jpg", "sand");
    const auto clip = file("clip.mov", "waves!");
    model.choose(folderURL(driveFolder), urls({photo, clip}));
    ASSERT_TRUE(model.hasReview());

    // Called directly instead of through moveAndWait(), because the state during the move is what
    // the next lines check.
    model.confirmReview();
    // The review closes at once and every drive is locked while the move runs.
    EXPECT_FALSE(model.hasReview());
    EXPECT_TRUE(model.card()->cleaning());
    // Backup is the row that matters here, as Memory cannot be chosen from at any time.
    for (const auto& row : model.drives()->rows()) EXPECT_FALSE(row.canChoose) << row.name.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.card()->cleaning(); }, 10'000));

    EXPECT_EQ(model.card()->messageText(), QStringLiteral("Moved 2 file(s) to the Trash on Backup."));
    EXPECT_TRUE(model.hasReceipt());
    // The total is the size of both contents: "sand" is 4 bytes and "waves!" 6, which makes 10.
    EXPECT_EQ(model.receiptLines(),
              (QStringList{QStringLiteral("10 bytes moved to Trash"), QStringLiteral("2 items moved to Trash")}));
    EXPECT_EQ(model.receiptLineKinds(), (QStringList{QStringLiteral("movedBytes"), QStringLiteral("movedCount")}));
    EXPECT_TRUE(model.drives()->rows()[0].canChoose);
    // The trash lies on the drive itself, named after the user id, such as .Trash-1000 for id
    // 1000. The Path entry in the info file is relative to the drive's top folder.
    const auto trash = driveFolder / (".Trash-" + std::to_string(::getuid()));
    EXPECT_EQ(fixtures::readText(trash / "files/beach.jpg"), "sand");
    EXPECT_NE(fixtures::readText(trash / "info/clip.mov.trashinfo").find("Path=clip.mov"), std::string::npos);
    // The card keeps no record of its own: the home's files stay empty.
    EXPECT_FALSE(fs::exists(home.path(".local/share/local.vantorel.app/cleanup_history.json")));

    // The receipt outlasts the move and goes away, lines included, on this call.
    model.dismissReceipt();
    EXPECT_FALSE(model.hasReceipt());
    EXPECT_TRUE(model.receiptLines().isEmpty());
}

TEST_F(OverviewDrivesViewModelTest, AMoveOfNothingMovableReportsTheFailuresWithoutAReceipt) {
    const auto photo = file("beach.jpg", "sand");
    const auto clip = file("clip.mov", "waves");
    model.choose(folderURL(driveFolder), urls({photo, clip}));
    ASSERT_TRUE(model.hasReview());
    // Replaced under the review (the replacement made while the chosen file
    // still holds its inode): the replacement stays where it is.
    fs::rename(file("beach.new", "replacement"), photo);
    // The second way to fail: the replaced photo still has a file at its path, the clip has none.
    // Each counts as one failure, giving 0 moved and 2 not moved.
    fs::remove(clip);

    moveAndWait();
    EXPECT_EQ(model.card()->messageText(),
              QStringLiteral("Moved 0 file(s) to the Trash on Backup. 2 file(s) could not be moved."));
    EXPECT_FALSE(model.hasReceipt());
    // The path alone is not enough for a move: a different file under the reviewed name is left
    // untouched.
    EXPECT_EQ(fixtures::readText(photo), "replacement");
}

}  // namespace
}  // namespace vantorel::overview
