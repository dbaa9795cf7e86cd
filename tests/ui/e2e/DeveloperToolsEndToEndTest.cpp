/*
 * Drives the built application through a cleanup of project build folders and compares the disk
 * before and after. The one case lays out two git projects in a home of its own, records their
 * bytes, starts the application through AppDriver and from then on acts by clicks and keys. Later
 * steps lean on earlier ones: the projects are committed and aged before the launch scan sees
 * them, and the ticks left after the paused attempt are where the second attempt starts. The
 * snapshots taken before the start are compared again after both attempts.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <set>

#include "EndToEndSupport.h"
#include "support/FixtureTree.h"

namespace vantorel::e2e {
namespace {

class DeveloperToolsEndToEnd : public EndToEnd {
protected:
    // Gives git's exit code and its output and errors merged; the setup asserts on the code, since
    // a failed commit would leave a different repository for the scan to judge.
    static Finished git(const fs::path& project, QStringList arguments) {
        return projectGit(project, std::move(arguments));
    }
    // Has to follow the last write and the last git command that writes in the project, because
    // either one leaves a fresh file time behind.
    static void backdate(const fs::path& project) { backdateProject(project); }
};

// Two attempts on one selection: the first includes vendor and is paused at the warning, the
// second leaves vendor out and completes. ASSERT guards what later steps need; EXPECT reports a
// mismatch and lets the case go on.
TEST_F(DeveloperToolsEndToEnd, ProjectFoldersGoToTheTrashFromTheirCardsAndUnsavedWorkNearbyIsKept) {
    const auto runFolder = freshRunFolder("developer-tools");
    const auto home = runFolder / "home";
    // The tree takes paths relative to home while the checks use absolute ones:
    // "Projects/clean-app" here is cleanApp there.
    fixtures::FixtureTree tree(home);

    // A Node and Rust project whose build folders git ignores, committed and clean.
    const auto cleanApp = home / "Projects/clean-app";
    tree.writeFile("Projects/clean-app/package.json", R"({"name": "clean-app", "version": "1.0.0"})");
    tree.writeFile("Projects/clean-app/package-lock.json", R"({"name": "clean-app", "lockfileVersion": 3})");
    tree.writeFile("Projects/clean-app/Cargo.toml", "[package]\nname = \"clean-app\"\nversion = \"0.1.0\"\n");
    tree.writeFile("Projects/clean-app/Cargo.lock", "version = 3\n");
    tree.writeFile("Projects/clean-app/src/main.rs", "fn main() {}\n");
    tree.writeFile("Projects/clean-app/index.js", "console.log('hello');\n");
    // Has to exist before `git add .`: with it the two build folders never enter the index, so the
    // project is clean after the commit and stays clean when they are moved away.
    tree.writeFile("Projects/clean-app/.gitignore", "node_modules/\ntarget/\n");
    tree.writePatternedFile("Projects/clean-app/node_modules/left-pad/index.js", 300'000, 11);
    tree.writePatternedFile("Projects/clean-app/target/debug/clean-app", 500'000, 12);
    ASSERT_EQ(git(cleanApp, {"init", "-q"}).exitCode, 0);
    ASSERT_EQ(git(cleanApp, {"add", "."}).exitCode, 0);
    ASSERT_EQ(git(cleanApp, {"commit", "-q", "-m", "first"}).exitCode, 0);

    // A PHP project with its vendor folder committed, then edited and left uncommitted.
    const auto phpSite = home / "Projects/php-site";
    tree.writeFile("Projects/php-site/composer.json", R"({"name": "t/php-site", "require": {}})");
    tree.writeFile("Projects/php-site/composer.lock", R"({"packages": []})");
    tree.writeFile("Projects/php-site/index.php", "<?php require 'vendor/autoload.php';\n");
    tree.writeFile("Projects/php-site/vendor/autoload.php", "<?php // autoload\n");
    tree.writePatternedFile("Projects/php-site/vendor/monolog/src/Logger.php", 400'000, 13);
    ASSERT_EQ(git(phpSite, {"init", "-q"}).exitCode, 0);
    // Without a .gitignore, vendor is staged with the rest. Git reports a file as modified only
    // when it is tracked, so the edit after the commit depends on this.
    ASSERT_EQ(git(phpSite, {"add", "."}).exitCode, 0);
    ASSERT_EQ(git(phpSite, {"commit", "-q", "-m", "first"}).exitCode, 0);
    tree.writeFile("Projects/php-site/vendor/autoload.php", "<?php // autoload, patched by hand\n");

    // Idle projects: nothing in them, git's own files included, is recent.
    backdate(cleanApp);
    backdate(phpSite);
    const auto nodeModules = cleanApp / "node_modules";
    const auto target = cleanApp / "target";
    const auto vendor = phpSite / "vendor";
    const auto nodeModulesBefore = contentsOf(nodeModules);
    const auto targetBefore = contentsOf(target);
    // Takes in .git as well, so a rewritten index would show up as a difference later. The status
    // calls of this case can run in between because projectGit turns git's optional locks off.
    const auto phpSiteBefore = contentsOf(phpSite);
    const auto phpStatusBefore = git(phpSite, {"status", "--porcelain"});
    ASSERT_EQ(phpStatusBefore.exitCode, 0);
    ASSERT_TRUE(phpStatusBefore.output.contains(QLatin1String("vendor/autoload.php")))
        << phpStatusBefore.output.toStdString();

    AppDriver::makeReturningUser(home);
    AppDriver app(runFolder);
    const auto environment = app.environment(home);
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
    ASSERT_TRUE(hasSidebar(app)) << "the window opened without its sidebar";

    // 1. After the launch scan, the tab lists the two projects under All; the Safe chip counts the clean
    // project's two folders, and the Check First chip the vendor folder beside uncommitted work.
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.text(QStringLiteral("navAccessory.devTools")).contains(aSize); },
                                   std::chrono::seconds(120)))
        << app.text(QStringLiteral("navAccessory.devTools")).toStdString();
    // Opened only once the sidebar row carries a size such as "1.2 MB"; a label without a number
    // and unit does not match aSize, so the wait lasts until a result is there.
    ASSERT_TRUE(app.click(QStringLiteral("nav.devTools")));
    ASSERT_TRUE(
        AppDriver::waitFor([&] { return app.isShown(QStringLiteral("devToolsView")); }, std::chrono::seconds(10)));
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-tab-opened.png")));
    ASSERT_TRUE(app.click(QStringLiteral("safetyChip.all")));
    const QString cleanCard = QStringLiteral("projectCard.") + QString::fromStdString(cleanApp.string());
    const QString phpCard = QStringLiteral("projectCard.") + QString::fromStdString(phpSite.string());
    // The names of a card's own controls begin with the card's name, as in cleanCard + ".expand",
    // so the prefix alone would return them too. Comparing with the two full names leaves at most
    // the cards themselves.
    const auto cards = [&] {
        QStringList found;
        for (const auto& name : app.shownNames(QStringLiteral("projectCard.")))
            if (name == cleanCard || name == phpCard) found << name;
        return found;
    };
    // Both conditions are needed: the two cards could already be listed while the search is still
    // running.
    ASSERT_TRUE(
        AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("projectSearchStatus")) && cards().size() == 2; },
                           std::chrono::seconds(60)))
        << app.shownNames(QStringLiteral("projectCard.")).join(',').toStdString();
    // A chip that is not found gives -1, which keeps it apart from a chip that counts 0 in the
    // failure message.
    const auto chipCount = [&](const QString& chip) {
        const auto found = app.find(QStringLiteral("safetyChip.") + chip);
        return found ? found->value("count").toInt() : -1;
    };
    EXPECT_TRUE(AppDriver::waitFor(
        [&] { return chipCount(QStringLiteral("safe")) == 2 && chipCount(QStringLiteral("checkFirst")) == 1; },
        std::chrono::seconds(60)))
        << chipCount(QStringLiteral("safe")) << " safe, " << chipCount(QStringLiteral("checkFirst")) << " check first";
    ASSERT_TRUE(app.screenshot(QStringLiteral("01-developer-tools.png")));

    // 2. Expanded, the vendor row carries the local-changes marker once enrichment is done; the others never.
    // The lower card first: expanding the upper one moves it.
    ASSERT_TRUE(app.click(phpCard + QStringLiteral(".expand")));
    ASSERT_TRUE(app.click(cleanCard + QStringLiteral(".expand")));
    // Rows are named by the folder's absolute path, and the parts of a row add a suffix to that,
    // such as ".repoChanges".
    const auto artifactRow = [](const fs::path& path) {
        return QStringLiteral("artifactRow.") + QString::fromStdString(path.string());
    };
    // The result is kept rather than asserted at once, so that the screenshot is taken even when
    // the row never came.
    const bool vendorShown = AppDriver::waitFor([&] { return app.isShown(artifactRow(vendor)); });
    ASSERT_TRUE(app.screenshot(QStringLiteral("02-expanded.png")));
    ASSERT_TRUE(vendorShown) << app.shownNames(QStringLiteral("artifactRow.")).join(',').toStdString();
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(artifactRow(vendor) + QStringLiteral(".repoChanges")); },
                                   std::chrono::seconds(60)));
    ASSERT_TRUE(app.isShown(artifactRow(nodeModules)));
    ASSERT_TRUE(app.isShown(artifactRow(target)));
    // Asked only after vendor's marker has appeared; before that, a missing marker could simply
    // mean that none had been set yet.
    EXPECT_FALSE(app.isShown(artifactRow(nodeModules) + QStringLiteral(".repoChanges")));
    EXPECT_FALSE(app.isShown(artifactRow(target) + QStringLiteral(".repoChanges")));
    ASSERT_TRUE(app.screenshot(QStringLiteral("02-marked.png")));

    // 3. Both cards ticked: the store warns of the unsaved work; Pause leaves everything in place.
    ASSERT_TRUE(app.click(cleanCard + QStringLiteral(".check")));
    ASSERT_TRUE(app.click(phpCard + QStringLiteral(".check")));
    ASSERT_TRUE(app.click(QStringLiteral("header.primaryButton")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("deletionConfirmationSheet")); }));
    // Ticking a card takes all its folders: node_modules and target from one, vendor from the
    // other, 3 in all.
    EXPECT_EQ(app.text(QStringLiteral("deletionConfirmationSheet.confirm")), "Move 3 to Trash");
    ASSERT_TRUE(app.key(QStringLiteral("Return")));
    // The warning comes after the confirmation, so confirming the sheet alone has not moved
    // anything yet.
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("alert.uncommittedGit")); }));
    EXPECT_EQ(app.text(QStringLiteral("alert.uncommittedGit.title")), "You have unsaved code changes nearby");
    ASSERT_TRUE(app.screenshot(QStringLiteral("03-unsaved-changes-alert.png")));
    EXPECT_EQ(app.text(QStringLiteral("alert.uncommittedGit.cancel")), "Pause");
    ASSERT_TRUE(app.click(QStringLiteral("alert.uncommittedGit.cancel")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("alert.uncommittedGit")); }));
    // There is no event to wait for when nothing should happen, so a move started by mistake gets
    // half a second to show on the disk.
    QTest::qWait(500);
    EXPECT_EQ(contentsOf(nodeModules), nodeModulesBefore);
    EXPECT_EQ(contentsOf(target), targetBefore);
    EXPECT_EQ(contentsOf(phpSite), phpSiteBefore);
    // contentsOf gives an empty map for a folder that does not exist, so this holds whether or not
    // a Trash folder has been made.
    EXPECT_TRUE(contentsOf(home / ".local/share/Trash/files").empty());

    // 4. php-site unticked: its two neighbours go.
    EXPECT_TRUE(app.find(phpCard + QStringLiteral(".check")).value_or(QJsonObject{}).value("checked").toBool());
    // Relies on Pause having kept the ticks. Had they been cleared, this click would select vendor
    // alone and the sheet would not offer the 2 folders expected below.
    ASSERT_TRUE(app.click(phpCard + QStringLiteral(".check")));
    ASSERT_TRUE(app.click(QStringLiteral("header.primaryButton")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("deletionConfirmationSheet")); }));
    EXPECT_EQ(app.text(QStringLiteral("deletionConfirmationSheet.confirm")), "Move 2 to Trash");
    ASSERT_TRUE(app.key(QStringLiteral("Return")));
    // Waits straight for the end of the cleanup: nothing still selected lies in the project with
    // uncommitted work, so no warning should stand in the way.
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("cleanupOverlay.done")); },
                                   std::chrono::seconds(60)));
    ASSERT_TRUE(app.screenshot(QStringLiteral("04-cleaned.png")));
    ASSERT_TRUE(app.click(QStringLiteral("cleanupOverlay.done")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("cleanupOverlay")); }));

    // 5. The two folders are in the Trash, whole, listed alike by trash-list.
    const auto trash = home / ".local/share/Trash";
    std::set<std::string> trashed;
    for (const auto& info : fs::directory_iterator(trash / "info")) {
        ASSERT_EQ(info.path().extension(), ".trashinfo");
        const fs::path original = trashInfoPath(info.path());
        trashed.insert(original.string());
        // The stem drops only the last extension, so "node_modules.trashinfo" leads to
        // "files/node_modules".
        const auto stored = trash / "files" / info.path().stem();
        if (original == nodeModules) {
            EXPECT_EQ(contentsOf(stored), nodeModulesBefore);
        } else if (original == target) {
            EXPECT_EQ(contentsOf(stored), targetBefore);
        }
    }
    // Comparing whole sets also catches what the loop lets pass: a third item in the Trash, or one
    // of the two missing.
    EXPECT_EQ(trashed, (std::set<std::string>{nodeModules.string(), target.string()}));
    const auto listed = run(QStringLiteral("trash-list"), {}, environment);
    ASSERT_EQ(listed.exitCode, 0) << listed.output.toStdString();
    std::set<std::string> listedPaths;
    // Each line is cut at spaces and everything from the third field on is kept, so a path with
    // spaces in it stays whole.
    for (const auto& line : listed.output.split('\n', Qt::SkipEmptyParts))
        listedPaths.insert(line.section(' ', 2).toStdString());  // "date time path"
    EXPECT_EQ(listedPaths, trashed);

    // The projects' own files stay; php-site is exactly as it was, to git too.
    EXPECT_FALSE(fs::exists(nodeModules));
    EXPECT_FALSE(fs::exists(target));
    for (const auto* kept : {"package.json", "package-lock.json", "Cargo.toml", "Cargo.lock", "src/main.rs", "index.js",
                             ".gitignore", ".git/HEAD"})
        EXPECT_TRUE(fs::exists(cleanApp / kept)) << kept;
    EXPECT_EQ(contentsOf(phpSite), phpSiteBefore);
    // The same porcelain output as before the start means the hand-made edit is still there, still
    // uncommitted, and nothing was added to it.
    EXPECT_EQ(git(phpSite, {"status", "--porcelain"}).output, phpStatusBefore.output);

    // clean-app's card leaves; php-site's stays with its marker.
    EXPECT_TRUE(AppDriver::waitFor([&] { return !app.isShown(cleanCard); })) << cards().join(',').toStdString();
    EXPECT_TRUE(app.isShown(phpCard));
    EXPECT_TRUE(app.isShown(artifactRow(vendor) + QStringLiteral(".repoChanges")));
    ASSERT_TRUE(app.screenshot(QStringLiteral("05-after-cleanup.png")));

    const auto history = historyOf(home);
    ASSERT_TRUE(history.contains("entries")) << history.dump();
    // One entry stands for the whole cleanup, not for each of its two folders, and the paused
    // attempt has added none.
    EXPECT_EQ(history["entries"].size(), 1u);
}

}  // namespace
}  // namespace vantorel::e2e
