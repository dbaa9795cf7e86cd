/*
 * Drives the shell's command list both as a Qt item model and as a set of actions. The fixture
 * builds a store over in-memory defaults; a test changes the defaults or the store, then reads
 * back which rows are enabled, which signals fired and which callbacks ran. Revealing the window
 * and quitting are replaced by counters, so a command's effect can be asserted without a window or
 * an exit. A model tester stays attached to the list during each test.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "App/Shell/KestroCommands.h"
#include "ShellFixture.h"

using namespace vantorel;
using namespace vantorel::testing;
using Command = KestroCommands::Command;

namespace {

class CommandsTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    // Declaration order matters here: the commands take a reference to the store and share its
    // defaults, so both must be built first and destroyed last.
    std::unique_ptr<KestroStore> store = makeQuietStore(defaults);
    int reveals = 0;
    int quits = 0;
    KestroCommands commands{*store, defaults, {.revealWindow = [this] { ++reveals; }, .quit = [this] { ++quits; }}};
    // Fatal reporting ends the run at the first breach of the model contract, so a wrong row or
    // signal cannot slip past a test that looks at something else.
    QAbstractItemModelTester tester{&commands, QAbstractItemModelTester::FailureReportingMode::Fatal};

    // Reads the rows through their roles, as a view would, not through isEnabled. The result is a
    // snapshot keyed by command: row order plays no part, and it must be taken again after each
    // change.
    std::map<Command, bool> enabledRows() const {
        std::map<Command, bool> enabled;
        for (int row = 0; row < commands.rowCount(); ++row) {
            const auto index = commands.index(row);
            enabled[static_cast<Command>(index.data(KestroCommands::commandRole).toInt())] =
                index.data(KestroCommands::enabledRole).toBool();
        }
        return enabled;
    }
};

}  // namespace

TEST_F(CommandsTest, BeforeOnboardingOnlyScanFindAndQuitAreEnabled) {
    // Find stays off until it is made available, so it is switched on first; onboarding is then
    // what holds the remaining rows back.
    commands.setFindAvailable(true);
    const std::map<Command, bool> before{{Command::settings, false},       {Command::uninstallKestro, false},
                                         {Command::scanEverything, true},  {Command::find, true},
                                         {Command::tabOverview, false},    {Command::tabAppCaches, false},
                                         {Command::tabDevTools, false},    {Command::tabLargeFiles, false},
                                         {Command::tabUninstaller, false}, {Command::quit, true}};
    EXPECT_EQ(enabledRows(), before);

    QSignalSpy changed(&commands, &QAbstractItemModel::dataChanged);
    defaults->set("hasCompletedOnboarding", true);
    // Ten rows less the three already on gives 7. The spy was created after setFindAvailable, so
    // that change is not counted.
    EXPECT_EQ(changed.count(), 7) << "one change per row that turned on: Settings, Uninstall and five tabs";
    for (const auto& [command, enabled] : enabledRows()) EXPECT_TRUE(enabled) << static_cast<int>(command);
}

TEST_F(CommandsTest, NumberedShortcutsOpenTheKeyboardTabsAfterRevealingTheWindow) {
    defaults->set("hasCompletedOnboarding", true);
    const std::vector<std::pair<QString, KestroStore::Tab>> expected{{"Ctrl+1", KestroStore::Tab::overview},
                                                                     {"Ctrl+2", KestroStore::Tab::appCaches},
                                                                     {"Ctrl+3", KestroStore::Tab::devTools},
                                                                     {"Ctrl+4", KestroStore::Tab::largeFiles},
                                                                     {"Ctrl+5", KestroStore::Tab::uninstaller}};
    auto* view = commands.menu("View");
    // The menu is a model of its own, which the fixture's tester does not cover.
    QAbstractItemModelTester viewTester(view, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(view->rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        const auto index = view->index(row, 0);
        EXPECT_EQ(index.data(KestroCommands::shortcutRole).toString(), expected[row].first);
        EXPECT_EQ(index.data(KestroCommands::titleRole).toString(), KestroStore::displayName(expected[row].second));
        // Each round starts from a tab that is none of the five, so the selection check cannot
        // pass on what the previous row left behind.
        store->setSelectedTab(KestroStore::Tab::settings);
        EXPECT_TRUE(commands.run(index.data(KestroCommands::commandRole).toInt()));
        EXPECT_EQ(store->selectedTab(), expected[row].second);
    }
    EXPECT_EQ(reveals, 5);
}

TEST_F(CommandsTest, UninstallWaitsForOtherSheetsAndScanEverythingForTheDeletion) {
    defaults->set("hasCompletedOnboarding", true);
    EXPECT_TRUE(commands.isEnabled(Command::uninstallKestro));
    store->setShowDeletionSheet(true);
    // Indexing a missing command would insert false, so the EXPECT_TRUE checks in this test also
    // prove that the row exists.
    EXPECT_FALSE(enabledRows()[Command::uninstallKestro]);
    store->setShowDeletionSheet(false);
    store->setIsPreparingSelfUninstall(true);
    EXPECT_FALSE(enabledRows()[Command::uninstallKestro]);
    store->setIsPreparingSelfUninstall(false);
    EXPECT_TRUE(enabledRows()[Command::uninstallKestro]);

    store->setIsDeleting(true);
    EXPECT_FALSE(enabledRows()[Command::scanEverything]);
    // A disabled command is refused when performed, not just shown as off.
    EXPECT_FALSE(commands.perform(Command::scanEverything));
    store->setIsDeleting(false);
    EXPECT_TRUE(enabledRows()[Command::scanEverything]);
}

TEST_F(CommandsTest, FindAsksTheScreenAndQuitIsNeverDisabled) {
    QSignalSpy find(&commands, &KestroCommands::findRequested);
    EXPECT_FALSE(commands.perform(Command::find));
    commands.setFindAvailable(true);
    EXPECT_TRUE(commands.perform(Command::find));
    // Two calls but one signal: the refused first call emitted nothing.
    EXPECT_EQ(find.count(), 1);

    // The same state that turns Scan Everything off must leave Quit working.
    store->setIsDeleting(true);
    EXPECT_TRUE(commands.perform(Command::quit));
    EXPECT_EQ(quits, 1);
}

TEST_F(CommandsTest, SettingsRevealsTheWindowOnTheSettingsTab) {
    defaults->set("hasCompletedOnboarding", true);
    EXPECT_TRUE(commands.perform(Command::settings));
    EXPECT_EQ(store->selectedTab(), KestroStore::Tab::settings);
    EXPECT_EQ(reveals, 1);
    for (int row = 0; row < commands.rowCount(); ++row) {
        const auto title = commands.index(row).data(KestroCommands::titleRole).toString();
        EXPECT_NE(title, "Undo");
        EXPECT_NE(title, "Redo");
    }
}
