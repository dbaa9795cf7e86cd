/*
 * Runs the application as a process of its own and judges it by what its window shows and what the
 * disk holds afterwards. Two of the four cases carry a cleanup through to the Trash, one from the
 * app caches page and one from the browser page; the others cover the refused automation socket
 * and the demo script. The cleanup cases write files, record their bytes, start the application,
 * click through the cleanup and then compare Trash, history and neighbouring folders with the
 * record. Each case names its own run folder, because freshRunFolder empties the folder it is
 * given.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "EndToEndSupport.h"
#include "support/FixtureTree.h"

namespace vantorel::e2e {
namespace {

// Follows one cleanup from scan to restore. The window is checked first, then the Trash, the
// history and the ledger, and last, with the application stopped, the way back through
// trash-restore.
TEST_F(EndToEnd, TwoSafeCacheFoldersGoFromTheScanToTheTrashThroughTheWindow) {
    const auto runFolder = freshRunFolder("road");
    const auto home = runFolder / "home";
    fixtures::FixtureTree tree(home);
    // Kept relative because it is used two ways: alone for the tree's paths and behind home for
    // the absolute ones.
    const fs::path caches = "Library/Caches";
    // Four folders for three outcomes: two that Select All Safe ticks, one that is listed but
    // stays unticked, and one that must not be listed at all.
    const fs::path safeOne = home / caches / "com.spotify.client";
    const fs::path safeTwo = home / caches / "com.tinyspeck.slackmacgap";
    const fs::path checkFirst = home / caches / "com.getdropbox.dropbox";
    const fs::path notSure = home / caches / "com.example.mysterytool";
    tree.writePatternedFile((caches / "com.spotify.client/Data/offline.bnk").string(), 3'000'000, 1);
    tree.writePatternedFile((caches / "com.spotify.client/Data/index.dat").string(), 400'000, 2);
    tree.writePatternedFile((caches / "com.tinyspeck.slackmacgap/Cache.db").string(), 2'000'000, 3);
    tree.writePatternedFile((caches / "com.getdropbox.dropbox/sync/cache.bin").string(), 1'500'000, 4);
    tree.writePatternedFile((caches / "com.example.mysterytool/blob.dat").string(), 900'000, 5);
    // Kept as a pair because the restore step at the end picks the half that belongs to the item
    // it brings back.
    const auto safeBefore = std::pair(contentsOf(safeOne), contentsOf(safeTwo));
    const auto checkFirstBefore = contentsOf(checkFirst);
    const auto notSureBefore = contentsOf(notSure);

    // The stored defaults have to be in the home before the application starts, or the window
    // would not open straight on its content.
    AppDriver::makeReturningUser(home);
    AppDriver app(runFolder);
    const auto environment = app.environment(home);
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
    // Taken before the sidebar is checked, so a window that opened without one leaves a picture
    // behind.
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-launched.png")));
    ASSERT_TRUE(hasSidebar(app)) << "the window opened without its sidebar";

    // 1. The launch scan ends with a size on the App Caches row.
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.text(QStringLiteral("navAccessory.appCaches")).contains(aSize); },
                                   std::chrono::seconds(90)));
    ASSERT_TRUE(app.screenshot(QStringLiteral("01-launch-scan-done.png")));

    // 2. App Caches lists the two safe folders and the check-first one, never the unidentified one.
    ASSERT_TRUE(app.click(QStringLiteral("nav.appCaches")));
    ASSERT_TRUE(
        AppDriver::waitFor([&] { return app.isShown(QStringLiteral("appCachesView")); }, std::chrono::seconds(10)));
    ASSERT_TRUE(app.click(QStringLiteral("safetyChip.all")));
    // A row's check box has the row's name with ".check" added, so it is left out; counting it
    // would make more than one of a row. The window is read anew on each call, which lets the
    // polls below see changes.
    const auto rowNames = [&] {
        QStringList rows;
        for (const auto& name : app.shownNames(QStringLiteral("resultRow.")))
            if (!name.endsWith(QLatin1String(".check"))) rows << name;
        return rows;
    };
    // Two safe folders and the check-first one make 3; the unidentified folder would make it 4.
    ASSERT_TRUE(AppDriver::waitFor([&] { return rowNames().size() == 3; })) << rowNames().join(',').toStdString();
    for (const auto& row : rowNames()) EXPECT_FALSE(row.contains(QLatin1String("mysterytool"))) << row.toStdString();
    // Once they have arrived, each is drawn whole in a place of its own.
    const auto drawnApart = [&] {
        // Collects the rows' y positions. insert() reports false in `second` when a position is
        // already taken, so two rows still lying on top of each other fail this round and the poll
        // tries again, as does a row not yet fully opaque.
        std::set<int> tops;
        for (const auto& row : rowNames()) {
            const auto found = app.find(row);
            if (!found || found->value("opacity").toDouble() < 1 || !tops.insert(found->value("y").toInt()).second)
                return false;
        }
        // Guards against an empty list, for which the loop would check nothing and the rows would
        // pass as well placed.
        return tops.size() == 3;
    };
    EXPECT_TRUE(AppDriver::waitFor(drawnApart));
    // The page's subtitle counts them as soon as the page shows.
    EXPECT_TRUE(AppDriver::waitFor([&] { return app.text(QStringLiteral("subtitle")).startsWith("3 items"); }))
        << app.text(QStringLiteral("subtitle")).toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("02-app-caches.png")));

    // 3. Select All Safe ticks the safe rows and offers the check-first link.
    ASSERT_TRUE(app.click(QStringLiteral("selectAllSafe")));
    // The link is the visible sign that the click was taken in, so the cleanup is not started
    // before the selection has been made.
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("selectAllSafe.checkFirstLink")); }));
    ASSERT_TRUE(app.screenshot(QStringLiteral("03-select-all-safe.png")));

    // 4. Clean Selected opens the sheet for the two folders.
    ASSERT_TRUE(app.click(QStringLiteral("header.primaryButton")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("deletionConfirmationSheet")); }));
    EXPECT_EQ(app.text(QStringLiteral("deletionConfirmationSheet.confirm")), "Move 2 to Trash");
    ASSERT_TRUE(app.screenshot(QStringLiteral("04-confirmation-sheet.png")));

    // 5. Return confirms; the summary overlay counts up and ends on its result.
    ASSERT_TRUE(app.key(QStringLiteral("Return")));
    // The overlay is awaited first and its done button separately: the overlay is already up while
    // the count runs, and the button marks the result.
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("cleanupOverlay")); }));
    ASSERT_TRUE(app.screenshot(QStringLiteral("05-overlay-counting.png")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("cleanupOverlay.done")); },
                                   std::chrono::seconds(60)));
    ASSERT_TRUE(app.screenshot(QStringLiteral("06-overlay-result.png")));
    ASSERT_TRUE(app.click(QStringLiteral("cleanupOverlay.done")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("cleanupOverlay")); }));
    // A confirmed cleanup ends on its summary, not on a receipt.
    QTest::qWait(500);
    // The browser page's cleanup does end on this sheet, so its absence here tells the two endings
    // apart.
    EXPECT_FALSE(app.isShown(QStringLiteral("receiptSheet")));

    // The rows are gone; the check-first row stays.
    ASSERT_TRUE(AppDriver::waitFor([&] { return rowNames().size() == 1; })) << rowNames().join(',').toStdString();
    EXPECT_TRUE(rowNames().front().contains(QLatin1String("dropbox"))) << rowNames().front().toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("07-after-cleanup.png")));

    // What moved is in the home Trash with valid .trashinfo paths, listed alike by trash-list.
    const auto trash = home / ".local/share/Trash";
    std::set<std::string> trashed;
    std::map<std::string, std::string> trashedContents;
    for (const auto& info : fs::directory_iterator(trash / "info")) {
        ASSERT_EQ(info.path().extension(), ".trashinfo");
        const fs::path original = trashInfoPath(info.path());
        // Accepts a cache folder moved whole as well as single items from inside it, so the number
        // of entries is left open. Seen from safeOne, its Data folder is "Data" and passes, while
        // a neighbouring folder starts with ".." and does not.
        EXPECT_TRUE(isWithin(original, safeOne) || original == safeOne || isWithin(original, safeTwo) ||
                    original == safeTwo)
            << original;
        const auto stored = trash / "files" / info.path().stem();
        ASSERT_TRUE(fs::exists(stored)) << stored;
        // Together with the check of the stored item this shows a move: present in the Trash and
        // gone from its old place.
        EXPECT_FALSE(fs::exists(original)) << original;
        trashed.insert(original.string());
    }
    // An empty Trash would pass the loop unchecked, and the restore step below takes the first
    // element, which needs one to exist.
    ASSERT_FALSE(trashed.empty());
    // Runs in the application's own environment, so the tool looks at this home's Trash and not at
    // that of whoever runs the tests.
    const auto listed = run(QStringLiteral("trash-list"), {}, environment);
    ASSERT_EQ(listed.exitCode, 0) << listed.output.toStdString();
    std::set<std::string> listedPaths;
    for (const auto& line : listed.output.split('\n', Qt::SkipEmptyParts))
        listedPaths.insert(line.section(' ', 2).toStdString());  // "date time path"
    // Sets are compared, so the order in which the tool and the folder give their items does not
    // matter.
    EXPECT_EQ(listedPaths, trashed);

    // Nothing else was touched.
    EXPECT_EQ(contentsOf(checkFirst), checkFirstBefore);
    EXPECT_EQ(contentsOf(notSure), notSureBefore);

    // One history entry, and the year's ledger holds one session with its id.
    const auto support = home / ".local/share/local.vantorel.app";
    // Waits for the history to hold entries.
    const auto history = historyOf(home);
    ASSERT_TRUE(history.contains("entries")) << history.dump();
    ASSERT_EQ(history["entries"].size(), 1u);
    const auto entryID = history["entries"][0]["id"].get<std::string>();
    const auto year = QDateTime::currentDateTimeUtc().date().year();
    int sessions = 0;
    for (const auto& entry : fs::directory_iterator(support / "ledger")) {
        // Only files with the current UTC year in their name are read; other files in the ledger
        // folder are passed over.
        if (entry.path().filename().string().find(std::to_string(year)) == std::string::npos) continue;
        std::istringstream lines(readText(entry.path()));
        for (std::string line; std::getline(lines, line);) {
            // With exceptions off, a line that is not JSON gives a discarded value, which is no
            // object, so the next check skips it instead of ending the case.
            const auto session = nlohmann::json::parse(line, nullptr, false);
            if (!session.is_object() || !session.contains("id")) continue;
            ++sessions;
            EXPECT_EQ(session["id"], entryID);
        }
    }
    // The count runs over all matching files: 0 means the cleanup was not recorded, 2 that it was
    // recorded twice.
    EXPECT_EQ(sessions, 1);

    // trash-restore brings one item's bytes back where they were.
    app.stop();
    // The set is sorted, so this is the first path in string order; it may lie in either safe
    // folder, or be one of them.
    const std::string restored = *trashed.begin();
    // trash-restore lists what it finds for the path and asks for a number on its input; "0\n"
    // chooses the first.
    const auto answer = run(QStringLiteral("trash-restore"), {QString::fromStdString(restored)}, environment, "0\n");
    EXPECT_EQ(answer.exitCode, 0) << answer.output.toStdString();
    ASSERT_TRUE(fs::exists(restored)) << answer.output.toStdString();
    // Both branches are members of the same pair, so the reference binds to the recorded map
    // itself. The same test then picks the folder, and the two must agree or the bytes would be
    // compared with the wrong record.
    const auto& before =
        isWithin(restored, safeOne) || restored == safeOne.string() ? safeBefore.first : safeBefore.second;
    const auto& folder = isWithin(restored, safeOne) || restored == safeOne.string() ? safeOne : safeTwo;
    const auto after = contentsOf(folder);
    // Goes from the restored files to the record and not the other way: only one item came back,
    // so files trashed as separate items may still be missing.
    for (const auto& [file, bytes] : after) {
        // Has to stop the case here, because at() below throws for a file the record does not
        // hold.
        ASSERT_TRUE(before.contains(file)) << file;
        EXPECT_EQ(before.at(file), bytes) << file;
    }
    // Without this, a restore that brought back no file would leave the loop empty and pass.
    EXPECT_FALSE(after.empty());
}

// The browser page has its own button and confirmation and ends on a receipt, yet it has to leave
// the same traces: items in the Trash and one history entry.
TEST_F(EndToEnd, ABrowsersCacheIsCleanedFromItsPageWithAReceiptAndOneHistoryEntry) {
    const auto runFolder = freshRunFolder("browser");
    const auto home = runFolder / "home";
    fixtures::FixtureTree tree(home);
    // The identifier given to the bundle comes back in the name of the browser's row, so the two
    // have to be changed together.
    tree.writeAppBundle("Applications", "Firefox", "org.mozilla.firefox");
    const fs::path cache = home / "Library/Caches/Firefox/Profiles/abc.default/cache2";
    tree.writePatternedFile("Library/Caches/Firefox/Profiles/abc.default/cache2/entries/A1", 800'000, 7);
    // Lies in another tree under the same profile name, so a cleanup that followed the profile too
    // far would change it.
    tree.writePatternedFile("Library/Application Support/Firefox/Profiles/abc.default/places.sqlite", 4'096, 8);
    const auto profileBefore = contentsOf(home / "Library/Application Support/Firefox");

    AppDriver::makeReturningUser(home);
    AppDriver app(runFolder);
    const auto environment = app.environment(home);
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
    ASSERT_TRUE(hasSidebar(app)) << "the window opened without its sidebar";
    ASSERT_TRUE(app.click(QStringLiteral("nav.browserCaches")));
    const QString row = QStringLiteral("browserRow.org.mozilla.firefox");
    // The page is opened without waiting for the launch scan, so this wait also covers the time
    // until the browser is found.
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(row); }, std::chrono::seconds(30)));
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-browser-caches.png")));

    ASSERT_TRUE(app.click(row + QStringLiteral(".check")));
    ASSERT_TRUE(app.click(QStringLiteral("browserCaches.cleanSelected")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("browserCaches.confirm")); }));
    ASSERT_TRUE(app.click(QStringLiteral("browserCaches.confirm")));
    ASSERT_TRUE(
        AppDriver::waitFor([&] { return app.isShown(QStringLiteral("receiptSheet")); }, std::chrono::seconds(60)));
    ASSERT_TRUE(app.screenshot(QStringLiteral("01-receipt.png")));
    ASSERT_TRUE(app.click(QStringLiteral("receiptSheet.done")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("receiptSheet")); }));

    // The cache went to the Trash; the profile beside it is untouched.
    EXPECT_FALSE(fs::exists(cache));
    std::set<std::string> trashed;
    for (const auto& info : fs::directory_iterator(home / ".local/share/Trash/info"))
        trashed.insert(trashInfoPath(info.path()));
    // Exactly one path, the cache folder itself: moving its files one by one, or the profile
    // folder above it, would both fail.
    EXPECT_EQ(trashed, std::set<std::string>{cache.string()});
    EXPECT_EQ(contentsOf(home / "Library/Application Support/Firefox"), profileBefore);
    const auto history = historyOf(home);
    ASSERT_TRUE(history.contains("entries")) << history.dump();
    EXPECT_EQ(history["entries"].size(), 1u);
    // The sidebar's Trash card counts what arrived.
    EXPECT_TRUE(AppDriver::waitFor([&] { return app.text(QStringLiteral("trashSize")).contains(aSize); }))
        << app.text(QStringLiteral("trashSentence")).toStdString();
}

// The automation socket takes input for the application, so it must not be made where other users
// can reach it. The case needs no fixture and no window, only the printed refusal and the missing
// socket.
TEST_F(EndToEnd, TheSocketStaysClosedInAFolderOthersCanEnter) {
    const auto runFolder = freshRunFolder("open-folder");
    AppDriver app(runFolder);
    // Replaces the folder's permissions with 0755: everything for the owner, reading and entering
    // for everyone else. It has to happen before the start, since the application looks at the
    // folder when it is about to make the socket.
    fs::permissions(app.socketPath().parent_path(), fs::perms::owner_all | fs::perms::group_read |
                                                        fs::perms::group_exec | fs::perms::others_read |
                                                        fs::perms::others_exec);
    const auto environment = app.environment(runFolder / "home");
    // Started without waiting for a socket that must never come: the
    // refusal, printed where the socket would be made, is what is waited for.
    app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment, std::chrono::seconds(0));
    // Text is gathered over the polls, so a message that arrives in pieces is still found whole.
    QString output;
    EXPECT_TRUE(AppDriver::waitFor(
        [&] {
            output += app.output();
            return output.contains(QLatin1String("open to other users"));
        },
        std::chrono::seconds(60)))
        << output.toStdString();
    // Checked only after the refusal was printed; earlier, a missing socket could just mean that
    // the application had not got that far.
    EXPECT_FALSE(fs::exists(app.socketPath()));
}

// Starts the demo as a person would, through its script, and then only reads and takes pictures:
// no click or key is sent.
TEST_F(EndToEnd, TheDemoShowsTheSamplesCachesWithSizesWithoutInput) {
    const auto runFolder = freshRunFolder("demo");
    AppDriver app(runFolder);
    // Not const, because two variables are added. The home named here is the one the script is
    // started with; the demo's own home is a different folder.
    auto environment = app.environment(runFolder / "launcher-home");
    // The demo script builds its own home; the built executable skips its build.
    environment.insert(QStringLiteral("VANTOREL_EXECUTABLE"), QStringLiteral(VANTOREL_EXECUTABLE));
    environment.insert(QStringLiteral("VANTOREL_DEMO_HOME"),
                       QString::fromStdString((runFolder / "demo-home").string()));
    // The program is bash, so the driver waits for the socket of an application the script starts
    // in turn. The longer patience leaves room for the script to set up the demo home first.
    ASSERT_TRUE(app.start(QStringLiteral("bash"),
                          // A returning user for this run only: nothing is stored.
                          {QStringLiteral(VANTOREL_SOURCE_DIR "/scripts/run"), QStringLiteral("--demo"),
                           QStringLiteral("-hasCompletedOnboarding"), QStringLiteral("YES")},
                          environment, std::chrono::seconds(90)))
        << app.output().toStdString();
    // Shows that the script took up the demo home it was given, as the case creates nothing there
    // itself.
    EXPECT_TRUE(fs::exists(runFolder / "demo-home/Users/demo/Library/Caches"));
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-demo-launched.png")));
    ASSERT_TRUE(hasSidebar(app)) << "the demo opened without its sidebar";

    // The size has to appear on the sidebar row by itself, from the scan at launch, as no page has
    // been opened.
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.text(QStringLiteral("navAccessory.appCaches")).contains(aSize); },
                                   std::chrono::seconds(60)));
    ASSERT_TRUE(app.screenshot(QStringLiteral("01-demo-caches-sized.png")));
}

}  // namespace
}  // namespace vantorel::e2e
