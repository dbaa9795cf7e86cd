/*
 * Drives the built application through its protection page: a home scan, two attempts to move a
 * detection to the Trash, a full scan stopped midway and a keyboard check. The fixture writes a
 * small signature database, and its folder reaches the application through an environment variable
 * set before the start. The steps share one running application and must keep their order: the
 * rows found by the home scan are the ones moved later, and the disk is compared once those moves
 * have ended. What the window says is checked against files on disk and, for the scanner, against
 * the process table.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "EndToEndSupport.h"
#include "support/FixtureTree.h"
#include "support/TestSignature.h"

namespace vantorel::e2e {
namespace {

// Adds to the shared fixture a signature database that lives for one test. The folder is made only
// when signatureDatabase() is called, and TearDown() deletes it even if an ASSERT ended the test
// early.
class ProtectionEndToEnd : public EndToEnd {
protected:
    void TearDown() override {
        std::error_code error;
        // An empty path means no folder was made, so there is nothing to delete. The error_code
        // overload keeps a failed removal from throwing out of the teardown.
        if (!database_.empty()) fs::remove_all(database_, error);
    }

    // The one-signature database, in a private folder outside the home.
    fs::path signatureDatabase() {
        // mkdtemp() writes the chosen name over the X's in place, so this must be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/vantorel-e2e-clamav-XXXXXX";
        // On failure database_ stays empty, so the caller's ASSERT on the returned path stops the
        // test and TearDown() removes nothing.
        if (!::mkdtemp(folder)) return {};
        database_ = folder;
        fixtures::writeTestSignatureDatabase(database_, "Eicar-Test");
        return database_;
    }

    fs::path database_;
};

// The process ids of the running `clamscan`s whose parent is `parent`.
std::set<int> clamscansOf(qint64 parent) {
    std::set<int> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        // Only entries of /proc named purely in digits are processes; this also makes the stoi()
        // below safe from names such as "meminfo".
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process may end between the listing and this open. The stream then yields no lines,
        // command stays empty and the entry is passed over.
        std::ifstream status(entry.path() / "status");
        std::string line;
        std::string command;
        qint64 parentId = -1;
        while (std::getline(status, line)) {
            // The value follows a tab: for "Name:\tclamscan" the search from index 5 lands on 6,
            // and substr(6) gives "clamscan".
            if (line.rfind("Name:", 0) == 0) command = line.substr(line.find_first_not_of(" \t", 5));
            if (line.rfind("PPid:", 0) == 0) parentId = std::stoll(line.substr(5));
        }
        // Only direct children count, so a clamscan started by something else on the machine
        // cannot disturb the result.
        if (command == "clamscan" && parentId == parent) children.insert(std::stoi(name));
    }
    return children;
}

TEST_F(ProtectionEndToEnd, ADetectionFoundInTheHomeGoesToTheTrashOnlyOnceConfirmed) {
    const auto runFolder = freshRunFolder("protection");
    const auto home = runFolder / "home";
    fixtures::FixtureTree tree(home);
    const auto infected = tree.writeFile("Downloads/invoice.com", fixtures::testSignatureFile());
    // The folder name holds a colon and a space, the same separator clamscan prints between a path
    // and its verdict, so a path cut at the first ": " would be wrong here.
    const auto changing = tree.writeFile("Documents/notes: draft/copy.txt", fixtures::testSignatureFile());
    const auto letter = tree.writeFile("Documents/letter.txt", "Dear reader, nothing to see here.\n");
    // The target is relative to the link's own folder, so it resolves to the infected file beside
    // it. Followed by the scan, it would give a third detection.
    fs::create_symlink("invoice.com", home / "Downloads/shortcut");
    const auto database = signatureDatabase();
    ASSERT_FALSE(database.empty());

    AppDriver::makeReturningUser(home);
    AppDriver app(runFolder);
    auto environment = app.environment(home);
    environment.insert(QStringLiteral("VANTOREL_AUTOMATION_CLAMAV_DATABASE"), QString::fromStdString(database));
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
    ASSERT_TRUE(hasSidebar(app)) << "the window opened without its sidebar";

    // 1. Once the launch scan has ended and its writes have settled, the page opens on Lite.
    const auto sidebarSpins = [&] {
        for (const auto& name : app.shownNames(QStringLiteral("navAccessory.")))
            if (name.endsWith(QLatin1String(".progress"))) return true;
        return false;
    };
    // One quiet moment is not enough, as a spinner may show only after a gap. The pause gives a
    // late one time to appear, and the second wait then sees it out.
    ASSERT_TRUE(AppDriver::waitFor([&] { return !sidebarSpins(); }, std::chrono::seconds(90)));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !sidebarSpins(); }, std::chrono::seconds(90)));
    ASSERT_TRUE(app.click(QStringLiteral("nav.protection")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("protectionView")); }));
    EXPECT_FALSE(app.isShown(QStringLiteral("notBuiltScreen")));
    const auto isChecked = [&](const QString& name) {
        const auto item = app.find(name);
        // An item that is not there reads as unchecked instead of failing, which lets the lambda
        // be polled inside a wait.
        return item && item->value("checked").toBool();
    };
    const auto isEnabled = [&](const QString& name) {
        const auto item = app.find(name);
        return item && item->value("enabled").toBool();
    };
    EXPECT_TRUE(isChecked(QStringLiteral("protection.modeLite")));
    EXPECT_FALSE(isChecked(QStringLiteral("protection.modeFull")));
    EXPECT_EQ(app.text(QStringLiteral("protection.modeDescription")), "Scan your home folder.");
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-protection.png")));

    // 2. The home scan finds both copies of the test file, in path order, and not the link.
    ASSERT_TRUE(app.click(QStringLiteral("protection.startScan")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.text(QStringLiteral("protection.detections")) == "Detections: 2"; },
                                   std::chrono::seconds(120)))
        << app.text(QStringLiteral("protection.detections")).toStdString() << " / "
        << app.text(QStringLiteral("protection.message")).toStdString();
    EXPECT_EQ(app.text(QStringLiteral("protection.location")).toStdString(), "Scan location: " + home.string());
    const QString copyRow = QStringLiteral("detectionRow.") + QString::fromStdString(changing.string());
    const QString invoiceRow = QStringLiteral("detectionRow.") + QString::fromStdString(infected.string());
    QStringList rows;
    // The prefix also matches the parts inside a row, whose names are the row's name plus a
    // suffix. Dropping those leaves one name for each detection, in the order shown.
    for (const auto& name : app.shownNames(QStringLiteral("detectionRow.")))
        if (!name.contains(QLatin1String(".trash")) && !name.endsWith(QLatin1String(".signature")) &&
            !name.endsWith(QLatin1String(".removed")))
            rows << name;
    // Path order puts "Documents" before "Downloads", since "c" sorts before "w", although the
    // invoice was written first.
    EXPECT_EQ(rows, (QStringList{copyRow, invoiceRow}));
    for (const auto& row : {copyRow, invoiceRow}) {
        // ClamAV itself adds ".UNOFFICIAL" to names from a database without its official
        // signature; the database was written with plain "Eicar-Test".
        EXPECT_EQ(app.text(row + QStringLiteral(".signature")), "Eicar-Test.UNOFFICIAL") << row.toStdString();
        EXPECT_EQ(app.text(row + QStringLiteral(".trash")), QStringLiteral("Move to Trash\u2026")) << row.toStdString();
    }
    EXPECT_FALSE(app.isShown(QStringLiteral("protection.note")))
        << app.text(QStringLiteral("protection.note")).toStdString();
    EXPECT_TRUE(AppDriver::waitFor([&] { return app.text(QStringLiteral("scanTimingText")) == "100% complete"; },
                                   std::chrono::seconds(5)))
        << app.text(QStringLiteral("scanTimingText")).toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("01-detections.png")));

    // 3. A file changed since the scan is not moved; its row keeps its button.
    std::ofstream(changing, std::ios::app) << "!";
    const auto changedBytes = fixtures::testSignatureFile() + "!";
    ASSERT_TRUE(app.click(copyRow + QStringLiteral(".trash")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("alert.moveDetection")); }));
    EXPECT_EQ(app.text(QStringLiteral("alert.moveDetection.title")), "Move detected file to Trash?");
    EXPECT_EQ(app.text(QStringLiteral("alert.moveDetection.message")).toStdString(), changing.string());
    ASSERT_TRUE(app.click(QStringLiteral("alert.moveDetection.confirm")));
    ASSERT_TRUE(AppDriver::waitFor(
        [&] {
            return app.text(QStringLiteral("protection.message")) ==
                   "The file changed or the detection could not be confirmed. Run a new scan.";
        },
        std::chrono::seconds(60)))
        << app.text(QStringLiteral("protection.message")).toStdString();
    EXPECT_EQ(readText(changing), changedBytes);
    EXPECT_TRUE(app.isShown(copyRow + QStringLiteral(".trash")));
    EXPECT_FALSE(app.isShown(QStringLiteral("alert.moveDetection")));

    // 4. Escape moves nothing; the confirmed move ends in a receipt.
    ASSERT_TRUE(app.click(invoiceRow + QStringLiteral(".trash")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("alert.moveDetection")); }));
    ASSERT_TRUE(app.key(QStringLiteral("Escape")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("alert.moveDetection")); }));
    // A move runs in the background, so one wrongly begun by Escape needs a moment to show on disk
    // before the check means anything.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(fs::exists(infected));
    ASSERT_TRUE(app.click(invoiceRow + QStringLiteral(".trash")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("alert.moveDetection")); }));
    ASSERT_TRUE(app.click(QStringLiteral("alert.moveDetection.confirm")));
    ASSERT_TRUE(
        AppDriver::waitFor([&] { return app.isShown(QStringLiteral("receiptSheet")); }, std::chrono::seconds(60)))
        << app.text(QStringLiteral("protection.message")).toStdString();
    EXPECT_EQ(app.text(QStringLiteral("receiptSheet.heading")), "Cleanup complete");
    ASSERT_TRUE(app.screenshot(QStringLiteral("02-receipt.png")));
    EXPECT_TRUE(app.isShown(invoiceRow + QStringLiteral(".removed")));
    EXPECT_FALSE(app.isShown(invoiceRow + QStringLiteral(".trash")));
    ASSERT_TRUE(app.key(QStringLiteral("Return")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("receiptSheet")); }));
    EXPECT_EQ(app.text(invoiceRow + QStringLiteral(".removed")), "Moved to Trash");

    // 5. On disk: only the confirmed file is in the Trash, whole; everything else stays.
    const auto trash = home / ".local/share/Trash";
    const auto trashed = contentsOf(trash / "files");
    // Must be an ASSERT: the next line dereferences begin(), which an empty result does not allow.
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_EQ(trashed.begin()->second, fixtures::testSignatureFile());
    std::set<std::string> infoPaths;
    // The freedesktop Trash keeps a record of each item's original path in "info". Comparing the
    // whole set shows both that the invoice is recorded and that nothing else is.
    for (const auto& info : fs::directory_iterator(trash / "info")) infoPaths.insert(trashInfoPath(info.path()));
    EXPECT_EQ(infoPaths, std::set<std::string>{infected.string()});
    EXPECT_FALSE(fs::exists(infected));
    // is_symlink() looks at the link itself. exists() would follow it and report false, as its
    // target has just gone to the Trash.
    EXPECT_TRUE(fs::is_symlink(home / "Downloads/shortcut"));
    EXPECT_EQ(readText(letter), "Dear reader, nothing to see here.\n");
    EXPECT_EQ(readText(changing), changedBytes);
    auto trashEnvironment = environment;
    // A separate command-line tool reads the same Trash, so the entry is shown to be usable by
    // programs other than the application.
    const auto listed = run(QStringLiteral("trash-list"), {}, trashEnvironment);
    EXPECT_TRUE(listed.output.contains(QString::fromStdString(infected.string()))) << listed.output.toStdString();

    // 6. A full system scan spins the sidebar row, survives a visit elsewhere and stops on request.
    ASSERT_TRUE(app.click(QStringLiteral("protection.modeFull")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return isChecked(QStringLiteral("protection.modeFull")); }));
    EXPECT_EQ(app.text(QStringLiteral("protection.modeDescription")), "Scan accessible files across this computer.");
    ASSERT_TRUE(app.click(QStringLiteral("protection.startScan")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("navAccessory.protection.progress")); }));
    EXPECT_EQ(app.text(QStringLiteral("protection.progressText")), QStringLiteral("Scanning files\u2026"));
    ASSERT_TRUE(app.screenshot(QStringLiteral("03-full-scan.png")));
    ASSERT_TRUE(app.click(QStringLiteral("nav.appCaches")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("protectionView")); }));
    ASSERT_TRUE(app.click(QStringLiteral("nav.protection")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("protectionView")); }));
    // Coming back, the page shows Lite again although the running scan is a full one; the disabled
    // choice and the progress show that the scan still goes on.
    EXPECT_TRUE(isChecked(QStringLiteral("protection.modeLite")));
    EXPECT_FALSE(isEnabled(QStringLiteral("protection.modeLite")));
    EXPECT_TRUE(app.isShown(QStringLiteral("protection.progress")));
    // The scan the application started is running now.
    EXPECT_FALSE(clamscansOf(app.processId()).empty());
    ASSERT_TRUE(app.click(QStringLiteral("protection.stopScan")));
    const auto stopped = QStringLiteral("Scan stopped. Detections below are from files checked before stopping.");
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.text(QStringLiteral("protection.note")) == stopped; },
                                   std::chrono::seconds(60)))
        << app.text(QStringLiteral("protection.progressText")).toStdString();
    EXPECT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("navAccessory.protection.progress")); }));
    const auto application = app.processId();
    // No clamscan has parent 0, so with such an id the next check would pass without having looked
    // at the application's children.
    ASSERT_GT(application, 0);
    // An ended child stays in /proc under its name until its parent collects it, so this waits for
    // the application to do that too.
    EXPECT_TRUE(AppDriver::waitFor([&] { return clamscansOf(application).empty(); }, std::chrono::seconds(5)));
    ASSERT_TRUE(app.screenshot(QStringLiteral("04-stopped.png")));

    // 7. The keystroke monitor answers.
    ASSERT_TRUE(app.click(QStringLiteral("protection.checkKeyboard")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("protection.keyboardResult")); }));
    // The wording depends on the machine, so only the presence of an answer is checked.
    EXPECT_FALSE(app.text(QStringLiteral("protection.keyboardResult")).isEmpty());
    ASSERT_TRUE(app.screenshot(QStringLiteral("05-keyboard.png")));
}

}  // namespace
}  // namespace vantorel::e2e
