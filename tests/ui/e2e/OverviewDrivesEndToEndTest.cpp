#include <gtest/gtest.h>

#include <QTest>

#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "EndToEndSupport.h"
#include "Utilities/Formatting.h"

namespace vantorel::e2e {
namespace {

// The folder the application lists drives in, worked out as it does for
// the user the test runs as.
fs::path drivesFolderFor(const std::string& user) {
    const fs::path runMedia = fs::path("/run/media") / user;
    std::error_code error;
    if (fs::is_directory(runMedia, error)) return runMedia;
    return fs::path("/media") / user;
}

std::string drivesTestUser() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_name ? entry->pw_name : "root";
}

// The machine's drives, made inside a mount namespace of the application's
// own: a memory file system over the drives folder's parent, an ext4 image
// holding two photos mounted as "TestDrive" and a memory file system as
// "RAMDISK". Nothing of it reaches the machine's own mounts.
class OverviewDrivesEndToEnd : public EndToEnd {
protected:
    // The shell lines that set the drives up, then run the rest of the
    // command line; $1 the folder to cover, $2 the drives folder, $3 the image.
    static QString mountScript() {
        return QStringLiteral(
            "set -e; mount -t tmpfs -o mode=0755 overview-drives \"$1\"; mkdir -p \"$2/TestDrive\" \"$2/RAMDISK\"; "
            "mount -o loop \"$3\" \"$2/TestDrive\"; mount -t tmpfs -o size=8m ramdisk \"$2/RAMDISK\"; shift 3; "
            "exec \"$@\"");
    }

    static QStringList inNamespace(const fs::path& drives, const fs::path& image, const QStringList& command) {
        QStringList arguments{QStringLiteral("--mount"),
                              QStringLiteral("--propagation"),
                              QStringLiteral("private"),
                              QStringLiteral("--"),
                              QStringLiteral("/bin/sh"),
                              QStringLiteral("-c"),
                              mountScript(),
                              QStringLiteral("sh"),
                              QString::fromStdString(drives.parent_path().string()),
                              QString::fromStdString(drives.string()),
                              QString::fromStdString(image.string())};
        return arguments + command;
    }
};

TEST_F(OverviewDrivesEndToEnd, FilesChosenOnADriveGoToThatDrivesTrash) {
    const auto runFolder = freshRunFolder("overview-drives");
    const auto home = runFolder / "home";
    const auto user = drivesTestUser();
    const auto drives = drivesFolderFor(user);

    // The drive's contents, made into an ext4 image.
    const auto driveContents = runFolder / "drive";
    fs::create_directories(driveContents);
    std::ofstream(driveContents / "beach.jpg", std::ios::binary) << std::string(48'000, 'b') << "beach";
    std::ofstream(driveContents / "keep.jpg", std::ios::binary) << std::string(12'000, 'k') << "keep";
    const auto image = runFolder / "drive.img";
    const auto environment = QProcessEnvironment::systemEnvironment();
    const auto made = run(
        QStringLiteral("mkfs.ext4"),
        {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-d"),
         QString::fromStdString(driveContents.string()), QString::fromStdString(image.string()), QStringLiteral("16M")},
        environment);
    if (made.exitCode != 0) GTEST_SKIP() << "mkfs.ext4 cannot make the drive's image: " << made.output.toStdString();

    // Skips only where this machine refuses the namespace or the mounts.
    const auto tried =
        run(QStringLiteral("/usr/bin/unshare"), inNamespace(drives, image, {QStringLiteral("/bin/true")}), environment);
    if (tried.exitCode != 0)
        GTEST_SKIP() << "this machine refuses a private mount namespace or a loop mount: "
                     << tried.output.toStdString();

    AppDriver::makeReturningUser(home);
    AppDriver app(runFolder);
    auto appEnvironment = app.environment(home);
    appEnvironment.insert(QStringLiteral("USER"), QString::fromStdString(user));
    ASSERT_TRUE(app.start(QStringLiteral("/usr/bin/unshare"),
                          inNamespace(drives, image, {QStringLiteral(VANTOREL_EXECUTABLE)}), appEnvironment))
        << app.output().toStdString();
    ASSERT_TRUE(hasSidebar(app)) << "the window opened without its sidebar";
    // The drive as the application sees it, through its own root.
    const fs::path drive =
        fs::path("/proc") / std::to_string(app.processId()) / "root" / drives.relative_path() / "TestDrive";
    ASSERT_TRUE(fs::exists(drive / "beach.jpg")) << drive;
    const auto beachBefore = readText(drive / "beach.jpg");
    const auto keepBefore = readText(drive / "keep.jpg");

    // 1. The wheel brings the card up; both drives are listed.
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("overviewView")); }));
    const auto cardInView = [&] {
        const auto card = app.find(QStringLiteral("overview.drives"));
        const auto page = app.find(QStringLiteral("overview.scroll"));
        return card && page &&
               card->value("y").toDouble() + card->value("height").toDouble() <=
                   page->value("y").toDouble() + page->value("height").toDouble();
    };
    for (int turn = 0; turn < 20 && !cardInView(); ++turn) {
        ASSERT_TRUE(app.scroll(QStringLiteral("overview.scroll"), 3));
        QTest::qWait(150);
    }
    ASSERT_TRUE(cardInView());
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.text(QStringLiteral("overview.drive.1.name")) == "TestDrive"; }))
        << app.text(QStringLiteral("overview.drive.0.name")).toStdString();
    EXPECT_EQ(app.text(QStringLiteral("overview.drive.0.name")), "RAMDISK");
    struct statvfs figures {};
    ASSERT_EQ(::statvfs(drive.c_str(), &figures), 0);
    const int64_t total = int64_t(figures.f_blocks) * int64_t(figures.f_frsize);
    const int64_t available = int64_t(figures.f_bavail) * int64_t(figures.f_frsize);
    EXPECT_EQ(app.text(QStringLiteral("overview.drive.1.capacity")),
              QString::fromStdString(formatStorageBytes(total - available) + " used · " +
                                     formatStorageBytes(available) + " available"));
    EXPECT_TRUE(app.isShown(QStringLiteral("overview.drive.0.notWritable")));
    EXPECT_FALSE(app.isShown(QStringLiteral("overview.drive.1.notWritable")));
    EXPECT_FALSE(app.find(QStringLiteral("overview.drive.0.choose"))->value("enabled").toBool());
    ASSERT_TRUE(app.screenshot(QStringLiteral("01-drives.png")));
    const auto history = home / ".local/share/local.vantorel.app/cleanup_history.json";
    const auto historyBefore = readText(history);
    const auto homeTrashBefore = contentsOf(home / ".local/share/Trash");

    // 2. "Choose Files to Clean…" opens the dialog on the drive; beach.jpg
    // is picked from its list and the choice accepted.
    ASSERT_TRUE(app.click(QStringLiteral("overview.drive.1.choose")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.shownNames(QStringLiteral("fileDialogDelegate")).isEmpty(); }));
    QString beachDelegate;
    ASSERT_TRUE(AppDriver::waitFor([&] {
        for (const auto& name : app.shownNames(QStringLiteral("fileDialogDelegate")))
            if (app.text(name) == QLatin1String("beach.jpg")) beachDelegate = name;
        return !beachDelegate.isEmpty();
    })) << app.shownNames(QStringLiteral("fileDialogDelegate")).join(',').toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("02-dialog.png")));
    ASSERT_TRUE(app.click(beachDelegate));
    QTest::qWait(200);
    ASSERT_TRUE(app.key(QStringLiteral("Return")));

    // 3. The review names the file; "Move to Trash" moves it, the status
    // line and the receipt say so.
    const QString review = QStringLiteral("overview.drives.review");
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(review); })) << app.output().toStdString();
    EXPECT_EQ(app.text(QStringLiteral("overview.drives.review.subtitle")), "Review the selected files on TestDrive.");
    const auto shownPath = app.text(QStringLiteral("overview.drives.review.path.0"));
    EXPECT_EQ(shownPath, QString::fromStdString((drives / "TestDrive/beach.jpg").string()));
    ASSERT_TRUE(app.screenshot(QStringLiteral("03-review.png")));
    ASSERT_TRUE(app.click(QStringLiteral("overview.drives.review.move")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("receiptSheet.done")); }));
    EXPECT_EQ(app.text(QStringLiteral("overview.drives.message")), "Moved 1 file(s) to the Trash on TestDrive.");
    EXPECT_EQ(app.text(QStringLiteral("receiptSheet.line.movedCount")), "1 items moved to Trash");
    ASSERT_TRUE(app.screenshot(QStringLiteral("04-receipt.png")));
    ASSERT_TRUE(app.click(QStringLiteral("receiptSheet.done")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("receiptSheet.done")); }));
    ASSERT_TRUE(app.screenshot(QStringLiteral("05-status-line.png")));

    // 4. On the drive: the photo lies in the drive's own Trash, restorable,
    // and the other one is untouched.
    const auto trash = drive / (".Trash-" + std::to_string(::getuid()));
    EXPECT_FALSE(fs::exists(drive / "beach.jpg"));
    EXPECT_EQ(readText(trash / "files/beach.jpg"), beachBefore);
    EXPECT_EQ(trashInfoPath(trash / "info/beach.jpg.trashinfo"), "beach.jpg");
    EXPECT_EQ(readText(drive / "keep.jpg"), keepBefore);

    // 5. The home's Trash and the cleanup history know nothing of it.
    EXPECT_EQ(contentsOf(home / ".local/share/Trash"), homeTrashBefore);
    EXPECT_EQ(readText(history), historyBefore);
    app.stop();
}

}  // namespace
}  // namespace vantorel::e2e
