/*
 * Drives the real application through one uninstall in a home folder built for the case, then
 * judges the result from the disk and not only from the window. The fixture files are written and
 * read back before the application starts, which gives the later comparisons their baseline. Each
 * window step waits for the state that the next click depends on. Once the summary is closed, the
 * Trash, the history and the ledger are read, and the application is stopped before trash-restore
 * puts the bundle back.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTest>

#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "EndToEndSupport.h"
#include "support/FixtureTree.h"

namespace vantorel::e2e {
namespace {

class UninstallerEndToEnd : public EndToEnd {};

TEST_F(UninstallerEndToEnd, AnAppAndItsLeftoversGoToTheTrashFromTheReviewSheetWhileTheOtherAppStays) {
    const auto runFolder = freshRunFolder("uninstaller");
    const auto home = runFolder / "home";
    fixtures::FixtureTree tree(home);
    const auto sketchpad = tree.writeAppBundle("Applications", "Sketchpad", "com.example.sketchpad");
    tree.writePatternedFile("Applications/Sketchpad.app/Contents/Resources/art.bin", 600'000, 11);
    // Both leftovers carry the identifier com.example.sketchpad in their names, not the display
    // name Sketchpad. Together with the bundle they make the three paths that the review counts
    // and the Trash must hold.
    const auto support = home / "Library/Application Support/com.example.sketchpad";
    tree.writePatternedFile("Library/Application Support/com.example.sketchpad/drawings.db", 300'000, 12);
    const auto preferences = home / "Library/Preferences/com.example.sketchpad.plist";
    tree.writePatternedFile("Library/Preferences/com.example.sketchpad.plist", 2'000, 13);
    const auto tally = tree.writeAppBundle("Applications", "Tally", "com.example.tally");
    tree.writePatternedFile("Applications/Tally.app/Contents/Resources/sums.bin", 400'000, 14);
    const auto tallySupport = home / "Library/Application Support/com.example.tally";
    tree.writePatternedFile("Library/Application Support/com.example.tally/ledger.db", 200'000, 15);
    // Taken before the application starts, since the bundle will have left its place by the time
    // it is compared. The leftovers need no such copy because only the bundle is restored at the
    // end.
    const auto sketchpadBefore = contentsOf(sketchpad);
    const auto tallyBefore = std::pair(contentsOf(tally), contentsOf(tallySupport));

    AppDriver::makeReturningUser(home);
    AppDriver app(runFolder);
    // The same environment goes to the application and later to trash-list and trash-restore, so
    // that the tools look into the Trash of this home and not of the person running the test.
    const auto environment = app.environment(home);
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
    ASSERT_TRUE(hasSidebar(app)) << "the window opened without its sidebar";

    // 1. The App Uninstaller shows both apps as tiles, each with its size.
    ASSERT_TRUE(app.click(QStringLiteral("nav.uninstaller")));
    const QString sketchpadTile = QStringLiteral("appTile.Sketchpad");
    const QString tallyTile = QStringLiteral("appTile.Tally");
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(sketchpadTile) && app.isShown(tallyTile); },
                                   std::chrono::seconds(60)))
        << "the grid of installed apps never showed: " << app.shownNames(QString()).join(',').toStdString();
    // Waited for apart from the tiles, because a tile being shown does not prove that its size
    // text is filled in.
    ASSERT_TRUE(AppDriver::waitFor([&] {
        return app.text(sketchpadTile + QStringLiteral(".size")).contains(aSize) &&
               app.text(tallyTile + QStringLiteral(".size")).contains(aSize);
    })) << app.text(sketchpadTile + QStringLiteral(".size")).toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-tiles.png")));

    // 2. A click ticks Sketchpad, and only it; the header's Uninstall turns on.
    const auto primaryEnabled = [&] {
        // A button that is not found counts as disabled, as does one without an enabled value, so
        // this can be polled while the header is still changing.
        const auto button = app.find(QStringLiteral("header.primaryButton"));
        return button && button->value("enabled").toBool(false);
    };
    EXPECT_EQ(app.text(QStringLiteral("header.primaryButton")), "Uninstall");
    // Checked before the click, so that the wait after it shows that the tick is what enabled the
    // button.
    EXPECT_FALSE(primaryEnabled());
    ASSERT_TRUE(app.click(sketchpadTile));
    ASSERT_TRUE(AppDriver::waitFor(primaryEnabled));
    EXPECT_EQ(app.text(QStringLiteral("header.primaryButton")), "Uninstall");
    ASSERT_TRUE(app.screenshot(QStringLiteral("01-sketchpad-ticked.png")));

    // 3. Uninstall opens the review of the app and its two leftovers.
    ASSERT_TRUE(app.click(QStringLiteral("header.primaryButton")));
    ASSERT_TRUE(
        AppDriver::waitFor([&] { return app.isShown(QStringLiteral("uninstallReview")); }, std::chrono::seconds(30)));
    EXPECT_EQ(app.text(QStringLiteral("uninstallReview.title")), "Uninstall Sketchpad?");
    // The 3 is one bundle, one support folder and one preferences file; drawings.db inside the
    // folder is not counted by itself. The label is polled because the sheet can be visible before
    // its count is final.
    ASSERT_TRUE(AppDriver::waitFor([&] {
        return app.text(QStringLiteral("uninstallReview.confirm")) == QLatin1String("Move 3 to Trash");
    })) << app.text(QStringLiteral("uninstallReview.confirm")).toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("02-review.png")));

    // 4. Confirming runs the uninstall; the summary ends on Done.
    ASSERT_TRUE(app.click(QStringLiteral("uninstallReview.confirm")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("cleanupOverlay.done")); },
                                   std::chrono::seconds(60)));
    ASSERT_TRUE(app.screenshot(QStringLiteral("03-overlay-done.png")));
    ASSERT_TRUE(app.click(QStringLiteral("cleanupOverlay.done")));
    // The overlay has to be gone before the grid is judged and photographed.
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("cleanupOverlay")); }));

    // 5. Only Tally is left in the grid.
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(sketchpadTile) && app.isShown(tallyTile); }));
    ASSERT_TRUE(app.screenshot(QStringLiteral("04-only-tally.png")));

    // The bundle and both leftovers are in the home Trash, named by their places.
    const auto trash = home / ".local/share/Trash";
    // A set, because directory_iterator gives entries in no particular order.
    std::set<std::string> trashed;
    for (const auto& info : fs::directory_iterator(trash / "info")) {
        ASSERT_EQ(info.path().extension(), ".trashinfo");
        // stem() drops only the last extension, so com.example.sketchpad.plist.trashinfo leads to
        // files/com.example.sketchpad.plist.
        const auto stored = trash / "files" / info.path().stem();
        ASSERT_TRUE(fs::exists(stored)) << stored;
        trashed.insert(trashInfoPath(info.path()));
    }
    // The whole set is compared, so a Tally path in the Trash would fail the case just as a
    // missing Sketchpad path would.
    const std::set<std::string> expected{sketchpad.string(), support.string(), preferences.string()};
    EXPECT_EQ(trashed, expected);
    for (const auto& path : expected) EXPECT_FALSE(fs::exists(path)) << path;
    // A second reader of the same Trash: the entries must make sense to a separate tool, not just
    // to this test's own parsing.
    const auto listed = run(QStringLiteral("trash-list"), {}, environment);
    ASSERT_EQ(listed.exitCode, 0) << listed.output.toStdString();
    std::set<std::string> listedPaths;
    for (const auto& line : listed.output.split('\n', Qt::SkipEmptyParts))
        listedPaths.insert(line.section(' ', 2).toStdString());  // "date time path"
    EXPECT_EQ(listedPaths, expected);

    // Tally is untouched, byte for byte.
    EXPECT_EQ(contentsOf(tally), tallyBefore.first);
    EXPECT_EQ(contentsOf(tallySupport), tallyBefore.second);

    // One history entry; the year's ledger holds one uninstall session with its id.
    const auto history = historyOf(home);
    // Asserted before indexing, because operator[] on a const json value has no defined result for
    // a missing key. The size check below guards index 0 in the same way.
    ASSERT_TRUE(history.contains("entries")) << history.dump();
    ASSERT_EQ(history["entries"].size(), 1u) << history.dump();
    const auto entryID = history["entries"][0]["id"].get<std::string>();
    const auto year = QDateTime::currentDateTimeUtc().date().year();
    int sessions = 0;
    for (const auto& entry : fs::directory_iterator(home / ".local/share/local.vantorel.app/ledger")) {
        if (entry.path().filename().string().find(std::to_string(year)) == std::string::npos) continue;
        std::istringstream lines(readText(entry.path()));
        for (std::string line; std::getline(lines, line);) {
            // With exceptions turned off, a line that cannot be parsed gives a discarded value,
            // which is not an object and is skipped below.
            const auto session = nlohmann::json::parse(line, nullptr, false);
            if (!session.is_object() || !session.contains("id")) continue;
            ++sessions;
            EXPECT_EQ(session["id"], entryID);
            EXPECT_EQ(session.value("source", std::string()), "uninstall") << session.dump();
        }
    }
    // The checks inside the loop never run when no session is found, so this count is what makes
    // an empty ledger fail.
    EXPECT_EQ(sessions, 1);

    // trash-restore brings the bundle back whole.
    app.stop();
    // trash-restore lists the matches for the path and asks which one to restore; the "0" on its
    // standard input picks the first.
    const auto answer =
        run(QStringLiteral("trash-restore"), {QString::fromStdString(sketchpad.string())}, environment, "0\n");
    EXPECT_EQ(answer.exitCode, 0) << answer.output.toStdString();
    EXPECT_EQ(contentsOf(sketchpad), sketchpadBefore) << answer.output.toStdString();
}

}  // namespace
}  // namespace vantorel::e2e
