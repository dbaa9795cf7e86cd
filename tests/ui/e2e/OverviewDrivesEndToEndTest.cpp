#include <gtest/gtest.h>

#include <QJsonDocument>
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

TEST_F(OverviewDrivesEndToEnd, TheCardListsTheDrivesAndMovesAPickedFileToTheDrivesOwnTrash) {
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
    // No desktop's dialogs: the window's own file dialog, which input reaches.
    appEnvironment.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("none"));
    // That dialog (Qt 6.4's) leaves the pictures of its icons, and the
    // software scene graph's textures of them, behind at exit. Qt's
    // libraries keep no frame pointers: the leak checker's quick walk of a
    // stack ends in their first frame and names nothing above it. Walked
    // whole, each of those leaks names the Qt function it came from, which
    // the suppressions let pass; anything else still fails the case.
    appEnvironment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1:fast_unwind_on_malloc=0"));
    ASSERT_TRUE(app.start(QStringLiteral("/usr/bin/unshare"),
                          inNamespace(drives, image,
                                      // Shorter than the overview: the wheel brings the card up.
                                      {QStringLiteral(VANTOREL_EXECUTABLE), QStringLiteral("-qwindowgeometry"),
                                       QStringLiteral("980x700")}),
                          appEnvironment))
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
    const auto where = [&](const QString& name) {
        const auto item = app.find(name);
        return item ? QJsonDocument(*item).toJson(QJsonDocument::Compact).toStdString() : std::string("missing");
    };
    // The wheel turns over the lowest of these whose middle is on screen:
    // the storage map keeps the wheel for itself.
    const auto wheelTarget = [&] {
        const auto page = app.find(QStringLiteral("overview.scroll"));
        const double bottom = page ? page->value("y").toDouble() + page->value("height").toDouble() : 0;
        for (const auto& name : {QStringLiteral("overview.drives"), QStringLiteral("overview.summary.used")}) {
            const auto item = app.find(name);
            if (!item) continue;
            const double middle = item->value("y").toDouble() + item->value("height").toDouble() / 2;
            if (middle < bottom && middle > page->value("y").toDouble()) return name;
        }
        return QStringLiteral("overview.scroll");
    };
    for (int turn = 0; turn < 30 && !cardInView(); ++turn) {
        ASSERT_TRUE(app.scroll(wheelTarget(), 2));
        QTest::qWait(150);
    }
    ASSERT_TRUE(cardInView()) << where(QStringLiteral("overview.drives")) << " in "
                              << where(QStringLiteral("overview.scroll"));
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
    // Listing reads the drives and touches nothing on them.
    EXPECT_EQ(readText(drive / "beach.jpg"), beachBefore);
    EXPECT_EQ(readText(drive / "keep.jpg"), keepBefore);
    EXPECT_FALSE(fs::exists(drive / (".Trash-" + std::to_string(::getuid()))));
    const auto homeTrashBefore = contentsOf(home / ".local/share/Trash");
    const auto historyFile = home / ".local/share/local.vantorel.app/cleanup_history.json";
    const auto historyBefore = fs::exists(historyFile) ? readText(historyFile) : std::string();

    // 2. "Choose Files to Clean…" opens the window's own file dialog on the
    // drive; beach.jpg, first by name, is picked from its list and taken.
    ASSERT_TRUE(app.click(QStringLiteral("overview.drive.1.choose")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("fileDialogDelegate0")); }))
        << app.output().toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("02-dialog.png")));
    ASSERT_TRUE(app.click(QStringLiteral("fileDialogDelegate0")));
    ASSERT_TRUE(app.key(QStringLiteral("Return")));

    // 3. The review names the file; "Move to Trash" moves it, the status
    // line and the receipt say so, and "Done" closes the receipt.
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("overview.drives.review")); }));
    EXPECT_TRUE(app.text(QStringLiteral("overview.drives.review.path.0")).endsWith("TestDrive/beach.jpg"))
        << app.text(QStringLiteral("overview.drives.review.path.0")).toStdString();
    EXPECT_FALSE(app.find(QStringLiteral("overview.drives.review.path.1")).has_value()) << "only the picked file";
    ASSERT_TRUE(app.screenshot(QStringLiteral("03-review.png")));
    ASSERT_TRUE(app.click(QStringLiteral("overview.drives.review.move")));
    ASSERT_TRUE(AppDriver::waitFor([&] {
        return app.text(QStringLiteral("overview.drives.message")) == "Moved 1 file(s) to the Trash on TestDrive.";
    })) << app.text(QStringLiteral("overview.drives.message")).toStdString();
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("receiptSheet.line.movedCount")); }));
    const auto movedCount = app.text(QStringLiteral("receiptSheet.line.movedCount"));
    EXPECT_TRUE(movedCount.startsWith("1 ") && movedCount.endsWith(" moved to Trash")) << movedCount.toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("04-receipt.png")));
    ASSERT_TRUE(app.click(QStringLiteral("receiptSheet.done")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("receiptSheet.done")); }));
    ASSERT_TRUE(app.screenshot(QStringLiteral("05-status.png")));

    // 4. On the drive, the file lies whole in the drive's own Trash, its
    // record names it relative to the drive, and the other file is as it was.
    const auto driveTrash = drive / (".Trash-" + std::to_string(::getuid()));
    EXPECT_FALSE(fs::exists(drive / "beach.jpg"));
    EXPECT_EQ(readText(driveTrash / "files/beach.jpg"), beachBefore);
    EXPECT_NE(readText(driveTrash / "info/beach.jpg.trashinfo").find("\nPath=beach.jpg\n"), std::string::npos)
        << readText(driveTrash / "info/beach.jpg.trashinfo");
    EXPECT_EQ(readText(drive / "keep.jpg"), keepBefore);

    // 5. Nothing reached the home's Trash or the cleanup history.
    EXPECT_EQ(contentsOf(home / ".local/share/Trash"), homeTrashBefore);
    EXPECT_EQ(fs::exists(historyFile) ? readText(historyFile) : std::string(), historyBefore);
    app.stop();
}

}  // namespace
}  // namespace vantorel::e2e
