/*
 * Starts the real application beside five installed bundles and two aged folders that belong to
 * none of them, removes one folder through the Leftovers tab, and checks that the other stays. The
 * fixture must be complete, ages included, before the application starts and scans it. The window
 * steps go from tab to row to review to summary, each waiting for the one before. The Trash, the
 * history and the ledger are then compared with the one path that was ticked.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTest>

#include <chrono>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "EndToEndSupport.h"
#include "support/FixtureTree.h"

namespace vantorel::e2e {
namespace {

class UninstallerLeftoversEndToEnd : public EndToEnd {};

TEST_F(UninstallerLeftoversEndToEnd, OneOfTwoOrphanFoldersGoesToTheTrashFromTheLeftoversSection) {
    const auto runFolder = freshRunFolder("uninstaller-leftovers");
    const auto home = runFolder / "home";
    fixtures::FixtureTree tree(home);
    // Leftovers count as orphans only beside an app list that looks whole;
    // an empty Applications folder is more likely unreadable than empty.
    for (const char* name : {"Abacus", "Brushes", "Canvas", "Dial", "Easel"})
        tree.writeAppBundle("Applications", name, std::string("com.example.") + name);
    // Two folders of apps no longer installed, untouched for forty days.
    const auto old = std::chrono::system_clock::now() - std::chrono::hours(24 * 40);
    // Kept relative because the fixture tree takes paths below its root; they are joined with home
    // further down for the row names and the disk checks.
    const std::string notesRelative = "Library/Application Support/com.gone.notes";
    const std::string playerRelative = "Library/Application Support/com.gone.player";
    // Both files are written before any time is set back, since creating a file in a folder renews
    // that folder's modification time and would undo its age.
    tree.writePatternedFile(notesRelative + "/notes.db", 300'000, 21);
    tree.writePatternedFile(playerRelative + "/library.db", 500'000, 22);
    for (const auto& relative :
         {notesRelative + "/notes.db", notesRelative, playerRelative + "/library.db", playerRelative})
        tree.setModificationTime(relative, old);
    const auto notes = home / notesRelative;
    const auto player = home / playerRelative;
    // Only the folder that must stay needs a baseline; the other is looked for in the Trash
    // instead.
    const auto playerBefore = contentsOf(player);

    AppDriver::makeReturningUser(home);
    AppDriver app(runFolder);
    // Used again for trash-list below, so that the tool reads the Trash of this home.
    const auto environment = app.environment(home);
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
    ASSERT_TRUE(hasSidebar(app)) << "the window opened without its sidebar";

    // 1. The App Uninstaller offers the Leftovers tab with both folders.
    ASSERT_TRUE(app.click(QStringLiteral("nav.uninstaller")));
    const QString tab = QStringLiteral("uninstallTab.leftovers");
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(tab); }, std::chrono::seconds(90)))
        << "no Leftovers tab: " << app.shownNames(QStringLiteral("uninstall")).join(',').toStdString();
    // Exactly 2, so the five installed apps must add nothing to the list. The count is polled
    // because the tab can appear before the number is final.
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.text(tab + QStringLiteral(".count")) == QLatin1String("2"); }))
        << app.text(tab + QStringLiteral(".count")).toStdString();
    ASSERT_TRUE(app.click(tab));
    // A row is named by the full path of its folder, for example "leftoverRow." followed by the
    // home folder and /Library/Application Support/com.gone.notes. The case can thus pick a row
    // without relying on the order of the list.
    const QString notesRow = QStringLiteral("leftoverRow.") + QString::fromStdString(notes.string());
    const QString playerRow = QStringLiteral("leftoverRow.") + QString::fromStdString(player.string());
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(notesRow) && app.isShown(playerRow); }))
        << app.shownNames(QStringLiteral("leftover")).join(',').toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-leftovers.png")));

    // 2. A click ticks the notes folder; the header's Remove counts it.
    const auto primaryEnabled = [&] {
        // A missing button reads as disabled, which keeps the polling below from failing while the
        // header changes.
        const auto button = app.find(QStringLiteral("header.primaryButton"));
        return button && button->value("enabled").toBool(false);
    };
    // Nothing is ticked yet; without this check the wait after the click could pass on a button
    // that was enabled all along.
    EXPECT_FALSE(primaryEnabled());
    ASSERT_TRUE(app.click(notesRow));
    ASSERT_TRUE(AppDriver::waitFor(primaryEnabled));
    EXPECT_EQ(app.text(QStringLiteral("header.primaryButton")), "Remove");
    // Only the presence of a size is checked, not its value.
    EXPECT_TRUE(app.text(QStringLiteral("actionSuffix")).contains(aSize))
        << app.text(QStringLiteral("actionSuffix")).toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("01-notes-ticked.png")));

    // 3. Remove opens the review of that one folder.
    ASSERT_TRUE(app.click(QStringLiteral("header.primaryButton")));
    ASSERT_TRUE(
        AppDriver::waitFor([&] { return app.isShown(QStringLiteral("orphanReview")); }, std::chrono::seconds(30)));
    EXPECT_EQ(app.text(QStringLiteral("orphanReview.title")), "Remove leftovers from removed apps?");
    // Items are numbered from 0, so item 0 shown and item 1 absent means that the review lists
    // exactly one folder.
    EXPECT_TRUE(app.isShown(QStringLiteral("orphanReview.item.0")));
    EXPECT_FALSE(app.isShown(QStringLiteral("orphanReview.item.1")));
    // The folder counts as one, whatever number of files it holds.
    EXPECT_EQ(app.text(QStringLiteral("orphanReview.confirm")), "Move 1 to Trash");
    ASSERT_TRUE(app.screenshot(QStringLiteral("02-review.png")));

    // 4. Confirming moves it; the summary ends on Done.
    ASSERT_TRUE(app.click(QStringLiteral("orphanReview.confirm")));
    // The Done button marks the end of the run, so the disk must not be read before it has
    // appeared.
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("cleanupOverlay.done")); },
                                   std::chrono::seconds(60)));
    ASSERT_TRUE(app.screenshot(QStringLiteral("03-overlay-done.png")));
    ASSERT_TRUE(app.click(QStringLiteral("cleanupOverlay.done")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("cleanupOverlay")); }));

    // 5. Only the player's folder is left, and the tab says so.
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(notesRow) && app.isShown(playerRow); }));
    // An EXPECT, so that a wrong count is reported and the checks on the disk still run.
    EXPECT_TRUE(AppDriver::waitFor([&] { return app.text(tab + QStringLiteral(".count")) == QLatin1String("1"); }))
        << app.text(tab + QStringLiteral(".count")).toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("04-only-player.png")));

    // The notes folder is in the home Trash, named by its place.
    const auto trash = home / ".local/share/Trash";
    std::set<std::string> trashed;
    for (const auto& info : fs::directory_iterator(trash / "info")) {
        ASSERT_EQ(info.path().extension(), ".trashinfo");
        // Only the last extension is dropped: com.gone.notes.trashinfo leads to
        // files/com.gone.notes, with the dots in the folder's name kept.
        const auto stored = trash / "files" / info.path().stem();
        ASSERT_TRUE(fs::exists(stored)) << stored;
        trashed.insert(trashInfoPath(info.path()));
    }
    // Comparing the whole set also proves that the player's folder was not moved along with the
    // ticked one.
    EXPECT_EQ(trashed, (std::set<std::string>{notes.string()}));
    // The folder moves as a whole, with its file still inside. It keeps its plain name because
    // nothing else in this new home's Trash claims it.
    EXPECT_TRUE(fs::exists(trash / "files/com.gone.notes/notes.db"));
    EXPECT_FALSE(fs::exists(notes));
    const auto listed = run(QStringLiteral("trash-list"), {}, environment);
    ASSERT_EQ(listed.exitCode, 0) << listed.output.toStdString();
    std::set<std::string> listedPaths;
    // section(' ', 2) takes everything from the third field to the end, so the space in
    // "Application Support" does not cut the path short.
    for (const auto& line : listed.output.split('\n', Qt::SkipEmptyParts))
        listedPaths.insert(line.section(' ', 2).toStdString());  // "date time path"
    EXPECT_EQ(listedPaths, (std::set<std::string>{notes.string()}));

    // The player's folder is untouched, byte for byte.
    EXPECT_EQ(contentsOf(player), playerBefore);

    // One history entry; the year's ledger holds one leftovers session with its id.
    const auto history = historyOf(home);
    ASSERT_TRUE(history.contains("entries")) << history.dump();
    ASSERT_EQ(history["entries"].size(), 1u) << history.dump();
    // This id ties the two records together: the ledger session found below must carry the same
    // one.
    const auto entryID = history["entries"][0]["id"].get<std::string>();
    const auto year = QDateTime::currentDateTimeUtc().date().year();
    int sessions = 0;
    for (const auto& entry : fs::directory_iterator(home / ".local/share/local.vantorel.app/ledger")) {
        if (entry.path().filename().string().find(std::to_string(year)) == std::string::npos) continue;
        std::istringstream lines(readText(entry.path()));
        for (std::string line; std::getline(lines, line);) {
            // A line that is not valid JSON gives a discarded value here instead of an exception,
            // and the next check passes over it along with objects that have no id.
            const auto session = nlohmann::json::parse(line, nullptr, false);
            if (!session.is_object() || !session.contains("id")) continue;
            ++sessions;
            EXPECT_EQ(session["id"], entryID);
            EXPECT_EQ(session.value("source", std::string()), "leftovers") << session.dump();
        }
    }
    // Also catches a ledger without a matching session, for which the loop would check nothing.
    EXPECT_EQ(sessions, 1);
}

}  // namespace
}  // namespace vantorel::e2e
