/*
 * Drives the uninstaller's command-line tools section through a store and checks the rows, menu
 * entries and page subtitle that come out, then checks the wording of the removal sheet against
 * hand-built plans. The section tests change the store or call the view model, then read the
 * result back from the model's rows or the store's selected IDs. The fixture ties one view model
 * to one store and has Qt's model tester watch its row list. The text tests need no store, since
 * the text functions take a plan, a tool or a plain value and return the words.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <functional>
#include <memory>

#include "Services/Store/StoreFixture.h"
#include "Utilities/Formatting.h"
#include "Views/PageHeaders/PageSubtitles.h"
#include "Views/Uninstaller/CommandLineToolTexts.h"
#include "Views/Uninstaller/CommandLineToolsViewModel.h"

namespace vantorel::Uninstaller {
namespace {

using vantorel::testing::StoreTest;
namespace Texts = CommandLineToolTexts;

// The shims get made-up paths beside the folder, so `/h/.local/share/rg` with 2 shims gives
// `/h/.local/share/bin0` and `/h/.local/share/bin1`. Only paths are built and nothing is written
// to disk. With 0 shims the list stays empty, which is the "No commands" case.
StandaloneCommandLineTool scriptTool(const std::filesystem::path& folder, const std::string& name, int shims,
                                     int64_t bytes = 1'000'000) {
    StandaloneCommandLineTool tool;
    tool.install.name = name;
    tool.install.folder = folder;
    for (int k = 0; k < shims; ++k) tool.install.shims.push_back(folder.parent_path() / ("bin" + std::to_string(k)));
    tool.sizeBytes = bytes;
    return tool;
}

// Gives the tool a single location under `/opt/tools`. A test that needs several locations
// overwrites the list afterwards. With `canRun` false the executable stays unset.
PackageManagerTool packageTool(PackageManager manager, const std::string& name,
                               std::optional<std::string> context = std::nullopt, int64_t bytes = 1'000'000,
                               bool canRun = true) {
    PackageManagerTool tool;
    tool.manager = manager;
    tool.name = name;
    tool.locations = {"/opt/tools/" + name};
    tool.context = std::move(context);
    tool.sizeBytes = bytes;
    if (canRun) tool.executable = "/usr/bin/true";
    return tool;
}

// ---- Section -------------------------------------------------------------------

class CommandLineToolsTest : public StoreTest {
protected:
    // The tester checks the row list's signals and indexes as they change. In Fatal mode a broken
    // model contract ends the whole test program at once, so an abort here points at the list
    // model and not at a failed expectation.
    void SetUp() override {
        store = makeStore();
        model.setStore(store.get());
        tester = std::make_unique<QAbstractItemModelTester>(model.rows(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    const std::vector<CommandLineToolRow>& rows() { return model.rows()->rows(); }

    // Section headers are rows too, so their titles appear in this list between the tools, in
    // display order.
    std::vector<std::string> rowTitles() {
        std::vector<std::string> titles;
        for (const auto& row : rows()) titles.push_back(row.title.toStdString());
        return titles;
    }

    // The view model holds a raw pointer to the store. Members are destroyed in reverse order, so
    // the tester goes first, then the model, then the store. Keep this order, or the model could
    // outlive the store it points to.
    std::unique_ptr<KestroStore> store;
    CommandLineToolsViewModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Works on IDs alone: this test puts no tools in the store, so the setter must not depend on the
// IDs being listed.
TEST_F(CommandLineToolsTest, SettingAllSelectedTouchesOnlyTheGivenIDs) {
    struct Case {
        const char* name;
        std::set<std::string> before;
        bool isSelected;
        std::vector<std::string> ids;
        std::set<std::string> after;
    };
    const std::vector<Case> cases{
        {"true inserts every id", {"other"}, true, {"a", "b"}, {"a", "b", "other"}},
        {"true keeps ids already in", {"a"}, true, {"a", "b"}, {"a", "b"}},
        {"false removes them", {"a", "b", "other"}, false, {"a", "b"}, {"other"}},
        {"false of ids not in", {"other"}, false, {"a"}, {"other"}},
        {"no ids", {"x"}, true, {}, {"x"}},
    };
    for (const auto& test : cases) {
        // Replaces the whole selection, so each case starts from its own `before` set and the
        // cases can run in any order.
        store->setCommandLineToolSelectedIDs(test.before);
        store->setAllCommandLineToolsSelected(test.isSelected, test.ids);
        EXPECT_EQ(store->commandLineToolSelectedIDs(), test.after) << test.name;
    }
}

// The space belongs to the second header and exists only while another group stands above it, so
// the header's margin depends on the other group and not just on its own.
TEST_F(CommandLineToolsTest, ScriptToolsComeFirstUnderTheirHeaderWithTheSpaceOnlyBetweenTwoGroups) {
    const auto rg = scriptTool(home.path(".local/share/rg"), "ripgrep", 1);
    const auto httpie = packageTool(PackageManager::homebrew, "httpie", "python@3.12");
    store->setCommandLineTools({{rg}, {httpie}});
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Installed by a script", "ripgrep",
                                                     "Installed by a package manager", "httpie"}));
    // Row 2 is the second header, after the first header (0) and ripgrep (1).
    EXPECT_EQ(rows()[2].topMargin, 12);

    // Without script tools the package manager header moves up to row 0 and must lose its 12 of
    // margin.
    store->setCommandLineTools({{}, {httpie}});
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Installed by a package manager", "httpie"}));
    EXPECT_EQ(rows()[0].topMargin, 0);

    store->setCommandLineTools({{rg}, {}});
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Installed by a script", "ripgrep"}));
}

TEST_F(CommandLineToolsTest, RowsShowTheirKindDetailAndBackgroundBadge) {
    auto withAgent = scriptTool(home.path(".bun"), "bun", 3);
    // Of the six tools below only this one has a launch agent, so it is the only one expected to
    // show the background badge.
    withAgent.install.launchAgents = {{"sh.bun.daemon", home.path("Library/LaunchAgents/sh.bun.daemon.plist")}};
    store->setCommandLineTools(
        {{scriptTool(home.path(".local/share/rg"), "ripgrep", 1), scriptTool(home.path(".empty"), "empty", 0),
          withAgent},
         {packageTool(PackageManager::homebrew, "httpie", "python@3.12"),
          packageTool(PackageManager::homebrewCask, "font-x"), packageTool(PackageManager::npm, "typescript")}});
    struct Expected {
        std::string detail;
        std::string symbol;
        bool badge;
    };
    // Listed in row order. Script tools show their folder, with the home directory shortened to
    // `~`, and the number of shims: 0, 1 and 3 cover the empty, singular and plural wordings.
    // Package tools show their manager, followed by the context if there is one. A cask reads
    // "Homebrew" just like a formula.
    const std::vector<Expected> expected{
        {"~/.local/share/rg · 1 command", "terminal", false},
        {"~/.empty · No commands", "terminal", false},
        {"~/.bun · 3 commands", "terminal", true},
        {"Homebrew · python@3.12", "shippingbox", false},
        {"Homebrew", "shippingbox", false},
        {"npm", "shippingbox", false},
    };
    // Read through the model's roles, as the list draws them.
    auto* list = model.rows();
    // The list also holds the two headers, so its row numbers don't line up with `expected`.
    // Filtering by kind leaves the six tools, and `tools[k]` then matches `expected[k]`.
    std::vector<QModelIndex> tools;
    for (int k = 0; k < list->rowCount(); ++k)
        if (list->data(list->index(k), CommandLineToolListModel::KindRole) == QStringLiteral("tool"))
            tools.push_back(list->index(k));
    // Must be an ASSERT: the loop below indexes `tools` by the size of `expected` and would read
    // past the end if rows were missing.
    ASSERT_EQ(tools.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(list->data(tools[k], CommandLineToolListModel::DetailRole).toString().toStdString(),
                  expected[k].detail)
            << k;
        EXPECT_EQ(list->data(tools[k], CommandLineToolListModel::SymbolRole).toString().toStdString(),
                  expected[k].symbol)
            << k;
        EXPECT_EQ(list->data(tools[k], CommandLineToolListModel::RunsInBackgroundRole).toBool(), expected[k].badge)
            << k;
    }
}

// The cases form one continuous story. Each starts from the tools and ticks that the one before
// left behind, so they can't be reordered, dropped or run alone without changing the expected
// values.
TEST_F(CommandLineToolsTest, EachChangeOfToolsOrTicksTouchesOnlyTheRowsItChanges) {
    const auto rg = scriptTool(home.path(".local/share/rg"), "ripgrep", 1);
    const auto fd = scriptTool(home.path(".local/share/fd"), "fd", 1);
    const auto httpie = packageTool(PackageManager::homebrew, "httpie");
    const auto npm = packageTool(PackageManager::npm, "typescript");
    store->setCommandLineTools({{rg, fd}, {httpie}});
    auto* list = model.rows();
    // The spies are attached after the first fill, so the loop sees only the changes made by the
    // cases.
    QSignalSpy reset(list, &QAbstractItemModel::modelReset);
    QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(list, &QAbstractItemModel::rowsRemoved);
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> titles;
        std::vector<std::string> changedTitles;  // rows redrawn in place, in order
        // Counts rows, not signals: two rows removed in one signal or in two both give 2.
        int inserted;
        int removed;
    };
    // The ticks carry over. The first case ticks fd, and select all from mixed adds ripgrep and
    // httpie but doesn't redraw fd, which is already ticked. typescript arrives later without a
    // tick, so the second select all redraws only typescript. Now all listed tools are ticked, and
    // the last case clears both.
    const std::vector<Case> cases{
        {"a tick",
         [&] { model.toggle(QString::fromStdString(fd.id())); },
         {"Installed by a script", "ripgrep", "fd", "Installed by a package manager", "httpie"},
         {"fd"},
         0,
         0},
        {"a stale id in the selection",
         [&] {
             // fd is already ticked and no row has the other ID, so the stored selection changes
             // while the list looks the same. No row may be redrawn.
             store->setCommandLineToolSelectedIDs({fd.id(), "stale:gone"});
         },
         {"Installed by a script", "ripgrep", "fd", "Installed by a package manager", "httpie"},
         {},
         0,
         0},
        {"select all from mixed",
         [&] { model.toggleSelectAll(); },
         {"Installed by a script", "ripgrep", "fd", "Installed by a package manager", "httpie"},
         {"ripgrep", "httpie"},
         0,
         0},
        {"a new tool",
         [&] {
             // The new tool goes in as one inserted row at the end, and the rows already there are
             // left alone.
             store->setCommandLineTools({{rg, fd}, {httpie, npm}});
         },
         {"Installed by a script", "ripgrep", "fd", "Installed by a package manager", "httpie", "typescript"},
         {},
         1,
         0},
        {"a tool gone",
         [&] {
             // fd leaves the list while it is still ticked. Its ID stays in the store's selection,
             // which the check after the loop relies on.
             store->setCommandLineTools({{rg}, {httpie, npm}});
         },
         {"Installed by a script", "ripgrep", "Installed by a package manager", "httpie", "typescript"},
         {},
         0,
         1},
        {"the script kind gone, its header with it and no space above the other",
         [&] {
             // Two rows go, the script header and ripgrep. The remaining header is redrawn
             // although its title is the same, because its top margin falls from 12 to 0.
             store->setCommandLineTools({{}, {httpie, npm}});
         },
         {"Installed by a package manager", "httpie", "typescript"},
         {"Installed by a package manager"},
         0,
         2},
        {"a tool's size changes",
         [&] {
             // Same tool with a new size: the row must be updated in place, not removed and
             // inserted again, so httpie counts as changed and both row counts stay 0.
             auto bigger = httpie;
             bigger.sizeBytes = 9'000'000;
             store->setCommandLineTools({{}, {bigger, npm}});
         },
         {"Installed by a package manager", "httpie", "typescript"},
         {"httpie"},
         0,
         0},
        {"select all ticks the one left",
         [&] { model.toggleSelectAll(); },
         {"Installed by a package manager", "httpie", "typescript"},
         {"typescript"},
         0,
         0},
        {"from all, clears the listed ones",
         [&] { model.toggleSelectAll(); },
         {"Installed by a package manager", "httpie", "typescript"},
         {"httpie", "typescript"},
         0,
         0},
    };
    for (const auto& test : cases) {
        // Cleared before the change, so the signals counted below belong to this case alone.
        reset.clear();
        changed.clear();
        inserted.clear();
        removed.clear();
        test.change();
        EXPECT_EQ(rowTitles(), test.titles) << test.name;
        std::vector<std::string> changedTitles;
        for (const auto& signal : changed) {
            // `dataChanged` carries the first and last index of a range. Both must be the same
            // row, so one wide signal that also covers untouched rows fails.
            const auto first = signal.at(0).toModelIndex().row();
            EXPECT_EQ(signal.at(1).toModelIndex().row(), first) << test.name;
            // The row number dates from the moment of the signal but is looked up in the final
            // list. It names the right row only if no row above it was inserted or removed
            // afterwards, so the model has to report redraws at their final positions.
            changedTitles.push_back(rows()[static_cast<std::size_t>(first)].title.toStdString());
        }
        EXPECT_EQ(changedTitles, test.changedTitles) << test.name;
        // `rowsInserted` and `rowsRemoved` carry the parent, the first row and the last row, with
        // both ends included. Rows 0 to 1 therefore count as 1 - 0 + 1 = 2.
        int insertedRows = 0;
        for (const auto& signal : inserted) insertedRows += signal.at(2).toInt() - signal.at(1).toInt() + 1;
        int removedRows = 0;
        for (const auto& signal : removed) removedRows += signal.at(2).toInt() - signal.at(1).toInt() + 1;
        EXPECT_EQ(insertedRows, test.inserted) << test.name;
        EXPECT_EQ(removedRows, test.removed) << test.name;
        // A reset would make views drop their state and rebuild everything, which is just what the
        // row-by-row updates are there to avoid.
        EXPECT_EQ(reset.count(), 0) << test.name;
        // Every row's tick agrees with the store's selection.
        for (const auto& row : rows())
            EXPECT_EQ(row.isSelected,
                      row.kind == QStringLiteral("tool") && store->commandLineToolSelectedIDs().contains(row.key))
                << test.name << " " << row.key;
    }
    // Ids no row lists were never the list's to clear.
    EXPECT_EQ(store->commandLineToolSelectedIDs(), (std::set<std::string>{rg.id(), fd.id(), "stale:gone"}));
}

// Records the calls instead of opening a file manager or touching the real clipboard. Reveals pile
// up in call order, while the clipboard keeps only the last text.
class CommandLineToolsRecordingDesktop final : public FinderReveal::Desktop {
public:
    void reveal(const std::filesystem::path& url) override { revealed.push_back(url.string()); }
    void setClipboardText(const std::string& text) override { clipboard = text; }
    std::vector<std::string> revealed;
    std::string clipboard;
};

TEST_F(CommandLineToolsTest, TheMenuRevealsTheInstallFolderOrEachManagerLocationWithoutSizes) {
    auto desktop = std::make_shared<CommandLineToolsRecordingDesktop>();
    const auto previous = FinderReveal::desktop();
    // Set on FinderReveal itself and not on the view model, so `triggerMenuEntry` reaches this
    // recorder without being handed it.
    FinderReveal::setDesktop(desktop);
    auto npmTool = packageTool(PackageManager::npm, "typescript");
    // Replaces the helper's single location with two, so the submenu has more than one entry to
    // choose from.
    npmTool.locations = {"/opt/npm/typescript", "/opt/npm/bin/tsc"};
    const auto rg = scriptTool(home.path(".local/share/rg"), "ripgrep", 1, 2'000'000);
    store->setCommandLineTools({{rg}, {npmTool}});

    const auto scriptMenu = model.menuEntries(QString::fromStdString(rg.id()));
    ASSERT_FALSE(scriptMenu.isEmpty());
    // For a script tool the first menu entry carries the path directly. The path goes back into
    // the model together with the tool's ID, as it would after a click.
    model.triggerMenuEntry(QString::fromStdString(rg.id()), scriptMenu.front().toMap().value("path").toString());
    // Comparing with the ID works because a script tool's ID is expected to be its install
    // folder's path as text.
    EXPECT_EQ(desktop->revealed, (std::vector<std::string>{rg.id()}));

    const auto managedMenu = model.menuEntries(QString::fromStdString(npmTool.id()));
    ASSERT_FALSE(managedMenu.isEmpty());
    // For a package tool the first menu entry is a submenu instead, with one child for each
    // location.
    const auto entries = managedMenu.front().toMap().value("entries").toList();
    ASSERT_EQ(entries.size(), 2);
    // U+2014 is the em dash. Its absence is taken as the sign that no size was added to the title.
    for (const auto& entry : entries) EXPECT_FALSE(entry.toMap().value("title").toString().contains(u'\u2014'));
    model.triggerMenuEntry(QString::fromStdString(npmTool.id()), entries.back().toMap().value("path").toString());
    // `revealed` still holds the script tool's folder from above, so only the last entry is
    // compared.
    EXPECT_EQ(desktop->revealed.back(), "/opt/npm/bin/tsc");
    FinderReveal::setDesktop(previous);
}

TEST_F(CommandLineToolsTest, SelectAllCountsListedToolsOnlyAndLeavesOtherIDsAlone) {
    const auto rg = scriptTool(home.path(".local/share/rg"), "ripgrep", 1, 500'000'000);
    const auto httpie = packageTool(PackageManager::homebrew, "httpie", std::nullopt, 200'000'000);
    const auto npm = packageTool(PackageManager::npm, "typescript", std::nullopt, 100'000'000);
    store->setCommandLineTools({{rg}, {httpie, npm}});
    // The subtitle function is given nothing but the store, so the section it describes has to be
    // chosen there.
    store->setUninstallSection(UninstallSection::commandLineTools);
    store->setCommandLineToolSelectedIDs({"stale:gone"});
    // The states are 0 for none, 1 for some and 2 for all, the same numbers as `Qt::CheckState`.
    // The stale ID is selected but not listed, so the state is still 0 and the subtitle shows no
    // selected count.
    EXPECT_EQ(model.selectAllState(), 0);
    EXPECT_EQ(PageHeaders::uninstallerPageSubtitle(*store), "3 tools · 800 MB");

    model.toggle(QString::fromStdString(httpie.id()));
    EXPECT_EQ(model.selectAllState(), 1);
    // Once something is ticked the size covers the ticked tools only: 200 MB for httpie instead of
    // 500 + 200 + 100 = 800 MB.
    EXPECT_EQ(PageHeaders::uninstallerPageSubtitle(*store), "3 tools · 1 selected · 200 MB");
    // From a mixed state this ticks the rest. Only when all listed tools are ticked does the same
    // call clear them, as the second call shows.
    model.toggleSelectAll();
    EXPECT_EQ(store->commandLineToolSelectedIDs(),
              (std::set<std::string>{rg.id(), httpie.id(), npm.id(), "stale:gone"}));
    EXPECT_EQ(model.selectAllState(), 2);
    model.toggleSelectAll();
    EXPECT_EQ(store->commandLineToolSelectedIDs(), (std::set<std::string>{"stale:gone"}));
    // An id no row lists is not toggled from here.
    model.toggle(QStringLiteral("stale:other"));
    EXPECT_EQ(store->commandLineToolSelectedIDs(), (std::set<std::string>{"stale:gone"}));

    // With no tools there is no subtitle at all, rather than one that counts 0 tools.
    store->setCommandLineTools({});
    EXPECT_EQ(PageHeaders::uninstallerPageSubtitle(*store), std::nullopt);
}

// ---- Review sheet texts ---------------------------------------------------------

CommandLineToolRemovalPlan toolPlan(
    std::vector<StandaloneCommandLineTool> tools, std::vector<PackageManagerTool> managed,
    CommandLineToolRemovalPlan::Phase phase = CommandLineToolRemovalPlan::Phase::review) {
    // The phase is set after `make`, so a test can jump straight to any stage without running a
    // removal.
    auto plan = CommandLineToolRemovalPlan::make(std::move(tools), std::move(managed));
    plan.phase = phase;
    return plan;
}

TEST(CommandLineToolTextsTest, TitlesNameALoneToolCountSeveralAndSayHowItEnded) {
    using Phase = CommandLineToolRemovalPlan::Phase;
    using State = CommandLineToolRemovalPlan::ItemState;
    const auto rg = scriptTool("/h/.local/share/rg", "ripgrep", 1);
    const auto httpie = packageTool(PackageManager::homebrew, "httpie");
    // The finished texts depend on how each item ended, so the states are filled in by hand under
    // each tool's ID. A missing manager counts as not removed, even though nothing was tried and
    // failed.
    auto missing = toolPlan({}, {httpie}, Phase::finished);
    missing.states[httpie.id()] = State{State::Kind::managerMissing, {}};
    auto fine = toolPlan({rg}, {httpie}, Phase::finished);
    fine.states[rg.id()] = State{State::Kind::movedToTrash, {}};
    fine.states[httpie.id()] = State{State::Kind::removedByManager, {}};
    struct Case {
        CommandLineToolRemovalPlan plan;
        std::string title;
        std::string footer;
    };
    // Script tools are "moved to Trash" and package tools are "freed", so a mixed plan names both
    // amounts and doesn't add them up to 2 MB. Checking keeps the review wording, working changes
    // only the footer, and finished changes both texts.
    const std::vector<Case> cases{
        {toolPlan({rg}, {}), "Remove ripgrep?", "Moving 1 MB to Trash"},
        {toolPlan({}, {httpie}), "Remove httpie?", "Freeing 1 MB"},
        {toolPlan({rg}, {httpie}), "Remove 2 command-line tools?", "Moving 1 MB to Trash, freeing 1 MB"},
        {toolPlan({rg}, {httpie}, Phase::checking), "Remove 2 command-line tools?",
         "Moving 1 MB to Trash, freeing 1 MB"},
        {toolPlan({rg}, {httpie}, Phase::working), "Remove 2 command-line tools?", "Removing…"},
        {fine, "Command-line tools removed", "All removed"},
        {missing, "Some tools weren't removed", "1 not removed"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(Texts::titleText(test.plan), test.title);
        EXPECT_EQ(Texts::footerStatus(test.plan), test.footer) << test.title;
    }
}

TEST(CommandLineToolTextsTest, IntroAndSizeLineFollowTheKindsOfTools) {
    // The sizes differ so that a swap of the two amounts in the size line would show. Megabytes
    // are decimal here: 40'000'000 bytes reads as 40 MB.
    const auto rg = scriptTool("/h/.local/share/rg", "ripgrep", 1, 40'000'000);
    const auto httpie = packageTool(PackageManager::homebrew, "httpie", std::nullopt, 12'000'000);
    const std::string scriptIntro =
        "Each tool's folder and the commands that start it move to the Trash, so you can put them back until you "
        "empty it. Settings, keys and history inside the folder go with it. Brisklet first checks that nothing is "
        "using these files.";
    const std::string managedIntro =
        "Tools a package manager installed are removed by that manager, with its own checks. It deletes them "
        "permanently. They aren't moved to the Trash.";
    EXPECT_EQ(Texts::introText(toolPlan({rg}, {})), scriptIntro);
    EXPECT_EQ(Texts::introText(toolPlan({}, {httpie})), managedIntro);
    // For a mixed plan the script text comes first and one space joins the two.
    EXPECT_EQ(Texts::introText(toolPlan({rg}, {httpie})), scriptIntro + " " + managedIntro);
    EXPECT_EQ(Texts::sizeLine(toolPlan({}, {httpie})), "Freeing 12 MB");
    EXPECT_EQ(Texts::sizeLine(toolPlan({rg}, {httpie})), "Moving 40 MB to Trash, freeing 12 MB");
}

TEST(CommandLineToolTextsTest, SettingsListAtMostEightNamesThenHowManyMore) {
    std::vector<std::string> names;
    // Nine one-letter names, `a` to `i`, one over the limit: eight are listed and 9 - 8 = 1 is
    // left for the tail.
    for (char c = 'a'; c <= 'i'; ++c) names.emplace_back(1, c);
    const std::vector<std::string> eight(names.begin(), names.begin() + 8);
    EXPECT_EQ(Texts::settingsLine(names), "Your settings go too: " + formatList(eight) + " and 1 more");
    // Exactly eight names is the boundary, where the line must not end in "and 0 more". The
    // expected text uses `formatList` too, so this test doesn't fix how names are joined.
    EXPECT_EQ(Texts::settingsLine(eight), "Your settings go too: " + formatList(eight));
    EXPECT_EQ(Texts::settingsLine({"config"}), "Your settings go too: config");
}

TEST(CommandLineToolTextsTest, JobsKeptPlacesAndAMissingManagerGetTheirLines) {
    // The job is given as its label and its plist path, and only the label appears in the text.
    EXPECT_EQ(Texts::backgroundJobLine({"dev.rg.watch", "/h/Library/LaunchAgents/dev.rg.watch.plist"}),
              "Brisklet stops the background job dev.rg.watch first.");
    CommandLineToolInstall install;
    // Nothing kept means no line at all, not a "Stays:" with an empty list.
    EXPECT_EQ(Texts::keptLine(install), std::nullopt);
    install.kept = {"/srv/a", "/srv/b"};
    EXPECT_EQ(Texts::keptLine(install), "Stays: " + formatList({"/srv/a", "/srv/b"}));
    EXPECT_EQ(Texts::missingManagerLine(packageTool(PackageManager::homebrewCask, "x", std::nullopt, 1, false)),
              "Brisklet couldn't find Homebrew on this computer. Copy the command and run it in a terminal.");
}

TEST(CommandLineToolTextsTest, EachStateHasItsLabelAndTheConfirmButtonItsTitle) {
    using State = CommandLineToolRemovalPlan::ItemState;
    using Look = Texts::StatusLabel::Look;
    struct Case {
        State state;
        Texts::StatusLabel label;
    };
    // Waiting and running have no words, and only the look tells them apart. The reason given to
    // `failed` doesn't show up in the label, which reads the same for any failure.
    const std::vector<Case> cases{
        {State{State::Kind::waiting, {}}, {Look::none, ""}},
        {State{State::Kind::running, {}}, {Look::spinner, ""}},
        {State{State::Kind::movedToTrash, {}}, {Look::done, "Moved to Trash"}},
        {State{State::Kind::removedByManager, {}}, {Look::done, "Removed"}},
        {State{State::Kind::managerMissing, {}}, {Look::notRun, "Not run"}},
        {State::failed("busy"), {Look::failed, "Not removed"}},
    };
    for (const auto& test : cases) EXPECT_EQ(Texts::status(test.state), test.label) << test.label.text;

    const auto rg = scriptTool("/h/.rg", "ripgrep", 1);
    auto plan = toolPlan({rg, scriptTool("/h/.fd", "fd", 1)}, {});
    EXPECT_EQ(Texts::confirmTitle(plan), "Remove 2");
    // A refusal replaces the count on the button, although the plan still holds two tools.
    plan.refusal = "ripgrep is in use";
    EXPECT_EQ(Texts::confirmTitle(plan), "Try Again");
    // The refusal is still set here, so this also shows that the checking phase takes precedence
    // over it.
    plan.phase = CommandLineToolRemovalPlan::Phase::checking;
    EXPECT_EQ(Texts::confirmTitle(plan), "Checking...");
}

}  // namespace
}  // namespace vantorel::Uninstaller
