/*
 * Exercises OtherDrivesCard on a drive folder inside a temporary home, along the route a user
 * takes. A refresh lists the drives, choosing files opens a review, and cleaning moves the
 * reviewed files to the drive's own trash, leaving a message and, when something moved, a receipt.
 * The fixture creates the folder and a mount table that names it before the first refresh, so the
 * card starts with one drive. Some tests then change the disk between the review and the clean, to
 * pin what happens to a choice that has gone stale.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include <unistd.h>

#include <qcoro/qcorotask.h>

#include "Services/StorageOverview/State/OtherDrivesCard.h"
#include "support/FileText.h"
#include "support/MountTableFixture.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

using fixtures::readText;

MountedCleanupDrive namedDrive(std::string name) {
    MountedCleanupDrive drive;
    // The url reads name, so it has to be built before the next line moves name away.
    drive.url = "/media/" + name;
    drive.name = std::move(name);
    return drive;
}

// One writable drive "Drive" in the fixture machine's drives folder.
class OtherDrivesCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(driveFolder);
        fixtures::writeMountTable(home.roots().mountInfo, {{driveFolder, "ext4", "rw", "/dev/vantorel-fixture-drive"}});
        card.refresh();
        // drive() takes the front of this list, which is undefined when the list is empty. A fatal
        // failure in SetUp keeps the test body from running at all.
        ASSERT_EQ(card.drives().size(), 1u);
    }
    const MountedCleanupDrive& drive() const { return card.drives().front(); }
    fs::path file(const std::string& name, const std::string& contents) const {
        return home.writeFile((driveFolder / name).string(), contents);
    }
    // A drive's trash folder carries the user's id, so for uid 1000 this reads
    // .Trash-1000/files/a.jpg. Only the last part of the original path is used: Photos/a.jpg is
    // looked up as a.jpg.
    std::string trashed(const std::string& name) const {
        return readText(driveFolder / (".Trash-" + std::to_string(::getuid())) / "files" / name);
    }

    fixtures::TempHome home;
    // Initialized from home, so it must stay declared after it.
    const fs::path driveFolder = home.roots().volumes / "Drive";
    OtherDrivesCard card;
};

TEST_F(OtherDrivesCardTest, ListsDrivesByNameReadingNumbersAsNumbers) {
    // A user's locale; the C locale has no numeric collation.
    const QLocale previous;
    // The default locale belongs to the whole process, so it is put back below before later tests
    // can see it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    OtherDrivesCard sorted([] {
        return std::vector<MountedCleanupDrive>{namedDrive("Backup 10"), namedDrive("archive"), namedDrive("Backup 2")};
    });
    sorted.refresh();
    std::vector<std::string> names;
    for (const auto& drive : sorted.drives()) names.push_back(drive.name);
    QLocale::setDefault(previous);
    // Comparing character codes would give "Backup 10", "Backup 2", "archive": 1 sorts before 2,
    // and capitals before small letters.
    EXPECT_EQ(names, (std::vector<std::string>{"archive", "Backup 2", "Backup 10"}));
}

TEST_F(OtherDrivesCardTest, ReviewsOnlyTheFilesThatPassTheDrivesChecks) {
    const auto photo = file("Photos/a.jpg", "a");
    const auto clip = file("Clips/b.mov", "bb");
    // Writing the plist creates the bundle's folders; two steps up from
    // Tool.app/Contents/Info.plist lead back to Tool.app, a directory rather than a file.
    const auto app = fs::path(file("Tool.app/Contents/Info.plist", "x")).parent_path().parent_path();

    // The refused bundle sits between the two good files, so the checks below also show that the
    // survivors keep their order.
    card.choose(drive(), {photo, app, clip});
    ASSERT_TRUE(card.review());
    EXPECT_EQ(card.review()->files.size(), 2u);
    EXPECT_EQ(card.review()->files[0].url, photo);
    EXPECT_EQ(card.review()->files[1].url, clip);
    EXPECT_EQ(card.messageText(), "Skipped files that could not be verified on this drive.");

    card.cancelReview();
    card.choose(drive(), {app});
    EXPECT_FALSE(card.review());
    EXPECT_EQ(card.messageText(), "Skipped files that could not be verified on this drive.");
    // A cancelled dialog keeps the status line.
    card.choose(drive(), {});
    EXPECT_EQ(card.messageText(), "Skipped files that could not be verified on this drive.");
    // A copy, so the card's own entry stays writable for the check after it.
    auto readOnly = drive();
    readOnly.writable = false;
    EXPECT_FALSE(card.canChoose(readOnly));
    EXPECT_TRUE(card.canChoose(drive()));

    // A choice with nothing refused also clears the message left by the earlier ones.
    card.choose(drive(), {photo});
    EXPECT_TRUE(card.review());
    EXPECT_FALSE(card.hasMessage());
}

TEST_F(OtherDrivesCardTest, MovesTheConfirmedFilesToTheDrivesTrashWithAReceipt) {
    const auto photo = file("Photos/a.jpg", "aaa");
    const auto clip = file("b.mov", "bbbbb");
    card.choose(drive(), {photo, clip});
    ASSERT_TRUE(card.review());

    QCoro::waitFor(card.clean(*card.review()));
    EXPECT_FALSE(card.review());
    EXPECT_FALSE(card.cleaning());
    EXPECT_EQ(card.messageText(), "Moved 2 file(s) to the Trash on Drive.");
    ASSERT_TRUE(card.cleanupReceipt());
    EXPECT_EQ(card.cleanupReceipt()->movedCount, 2);
    // 3 bytes of "aaa" plus 5 of "bbbbb".
    EXPECT_EQ(card.cleanupReceipt()->movedBytes, 8);
    EXPECT_EQ(card.cleanupReceipt()->failedCount, 0);
    EXPECT_FALSE(fs::exists(photo));
    EXPECT_EQ(trashed("a.jpg"), "aaa");
    EXPECT_EQ(card.drives().size(), 1u);
}

TEST_F(OtherDrivesCardTest, AFileReplacedBeforeConfirmingStaysAndCountsAsFailed) {
    const auto photo = file("a.jpg", "chosen");
    const auto clip = file("b.mov", "b");
    card.choose(drive(), {photo, clip});
    ASSERT_TRUE(card.review());
    // The rename puts a different file at the reviewed path. The path still exists, so a check of
    // the path alone would move contents the user never chose.
    fs::rename(file("a.jpg.new", "replacement"), photo);

    QCoro::waitFor(card.clean(*card.review()));
    EXPECT_EQ(card.messageText(), "Moved 1 file(s) to the Trash on Drive. 1 file(s) could not be moved.");
    EXPECT_EQ(readText(photo), "replacement");
    EXPECT_EQ(card.cleanupReceipt()->failedCount, 1);
}

TEST_F(OtherDrivesCardTest, ADriveEjectedDuringTheReviewMovesNothing) {
    card.choose(drive(), {file("a.jpg", "a"), file("b.jpg", "b")});
    ASSERT_TRUE(card.review());
    // The reviewed paths vanish while the mount table still names the old folder, so the files
    // themselves have to be found missing.
    fs::rename(driveFolder, home.roots().volumes / "Ejected");

    QCoro::waitFor(card.clean(*card.review()));
    EXPECT_EQ(card.messageText(), "Moved 0 file(s) to the Trash on Drive. 2 file(s) could not be moved.");
    // Failures alone leave no receipt; they are told only in the message.
    EXPECT_FALSE(card.cleanupReceipt());
    EXPECT_TRUE(fs::exists(home.roots().volumes / "Ejected/a.jpg"));
}

}  // namespace
