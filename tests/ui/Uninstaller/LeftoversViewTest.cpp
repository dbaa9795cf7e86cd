/*
 * Opens the leftover and command-line tool screens in real windows, in light and dark, and works
 * them with mouse clicks and key presses. A test fills the store, shows a section or the window
 * that hosts the sheets, finds items by their object names, and checks both what is on screen and
 * what the store holds afterwards. LeftoverWindowTest keeps the store, the window and these
 * helpers together. The helpers let events run after each action, because QML needs the event loop
 * to finish its work before the next look.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "Services/Store/StoreFixture.h"
#include "Utilities/FinderReveal.h"
#include "Views/Uninstaller/CommandLineToolSheetModel.h"
#include "support/PresentationsWindow.h"
#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"

namespace vantorel::Uninstaller {
namespace {

using fixtures::AppearanceOverride;
using fixtures::QmlHarness;

// Makes the folder, with its parents, when it is missing. The macro comes from the build and has
// to be a string literal.
QString leftoverShotFolder() {
    QDir folder(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
    folder.mkpath(QStringLiteral("."));
    return folder.absolutePath();
}

// Counts the items of that name in the whole tree under item. A hidden or fully transparent item
// ends the walk there, so its children are not counted even if they would be visible themselves.
// No item counts as 0.
int leftoverCountShown(QQuickItem* item, const QString& name) {
    if (!item || !item->isVisible() || item->opacity() <= 0) return 0;
    int count = item->objectName() == name ? 1 : 0;
    for (auto* child : item->childItems()) count += leftoverCountShown(child, name);
    return count;
}

// What the leftover and tool screens share: a store of a temporary home, a
// window, clicks and screenshots.
class LeftoverWindowTest : public vantorel::testing::StoreTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override { store = makeStore(); }
    // The window goes first because its QML reads the store. Dropping the store first would leave
    // live bindings on a deleted object.
    void TearDown() override {
        window_.reset();
        store.reset();
    }

    // The parameter, "light" or "dark", picks the appearance and also ends the screenshot's file
    // name, so the two runs do not overwrite each other's pictures.
    QString mode() const { return QString::fromLatin1(GetParam()); }

    // The selected argument sets the item's own flag, which is separate from the store's set of
    // selected ids. The sheet tests pass it as true so that their items start out ticked.
    UninstallItem orphan(const std::string& name, int64_t bytes, MatchReason reason = MatchReason::bundleID,
                         bool selected = false) const {
        UninstallItem item;
        item.path = home.path("Library/Application Support/" + name);
        item.sizeBytes = bytes;
        item.matchReason = reason;
        item.isSelected = selected;
        item.category = UninstallCategory::applicationSupport;
        item.safetyInfo.headline = name;
        return item;
    }

    void showSection(const QString& section) {
        // The unique_ptr deletes the store. Marking it as owned by C++ keeps the QML engine from
        // deleting it as well.
        QQmlEngine::setObjectOwnership(store.get(), QQmlEngine::CppOwnership);
        // The section is set before the window is created, so the first frame already shows it.
        // Any other name leaves the store's section as it is.
        if (section == QLatin1String("leftovers")) store->setUninstallSection(UninstallSection::leftovers);
        if (section == QLatin1String("tools")) store->setUninstallSection(UninstallSection::commandLineTools);
        // The screen asks for its scans when it shows; finished ones keep the
        // test's lists from being replaced by scans of the empty home.
        store->setHasCompletedOrphanScan(true);
        store->setHasCompletedCommandLineToolScan(true);
        store->setHasCompletedInstalledAppsScan(true);
        // The store is a required property, so it has to be among the initial values: without it
        // the window could not be created.
        window_ = harness_.create(
            QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property QtObject store
    visible: true
    color: AppColors.surfaceBase
    UninstallView {
        anchors.fill: parent
        store: window.store
    }
})"),
            {{"store", QVariant::fromValue(static_cast<QObject*>(store.get()))}, {"width", 900}, {"height", 600}});
        // A fatal assertion returns from the function it stands in, so helpers that use one have
        // to return void.
        ASSERT_TRUE(window_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        QmlHarness::process(200);
    }
    // Opens the window that hosts the sheets. It asks to be activated because the tests go on to
    // send Escape and Return, and keys go to the item with focus.
    void showPresentations() {
        window_ = fixtures::createPresentationsWindow(harness_, store.get());
        ASSERT_TRUE(window_);
        window()->requestActivate();
        QmlHarness::process(50);
    }
    void showQml(const QString& source) {
        window_ = harness_.create(source);
        ASSERT_TRUE(window_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        QmlHarness::process(100);
    }

    QQuickWindow* window() { return qobject_cast<QQuickWindow*>(window_.get()); }
    // Gives null when no such item is on screen, and the tests use that to check that something is
    // absent.
    QQuickItem* shown(const QString& name) { return QmlHarness::shownItem(window()->contentItem(), name); }
    // A missing item gives an empty text, so a comparison with the expected words fails with a
    // message and does not crash.
    QString textOf(const QString& name) {
        auto* item = shown(name);
        return item ? item->property("text").toString() : QString();
    }
    void clickAt(QQuickItem* item, QPointF point) {
        ASSERT_TRUE(item);
        // The point is in the item's own coordinates, while the mouse event wants window
        // coordinates, hence the mapping.
        QTest::mouseClick(window(), Qt::LeftButton, {}, item->mapToScene(point).toPoint());
        QmlHarness::process(80);
    }
    void click(QQuickItem* item) {
        // Checked here as well as in clickAt, because the item's width and height are read before
        // that call.
        ASSERT_TRUE(item);
        clickAt(item, {item->width() / 2, item->height() / 2});
    }
    void key(Qt::Key pressed) {
        QTest::keyClick(window(), pressed);
        QmlHarness::process(100);
    }
    void save(const QString& name) {
        // Grabs what the window renders. The picture is written for people to look at and is not
        // compared with a stored one: the checks are that the grab and the save succeed.
        const QImage image = window()->grabWindow();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(QStringLiteral("%1/%2-%3.png").arg(leftoverShotFolder(), name, mode())));
    }

    std::unique_ptr<KestroStore> store;

private:
    // Declared before window_ and so destroyed after it: the harness that created the window must
    // still be there when the window goes.
    QmlHarness harness_;
    std::unique_ptr<QObject> window_;
};

// ---- Leftovers section -------------------------------------------------------------

class LeftoversSectionViewTest : public LeftoverWindowTest {};

TEST_P(LeftoversSectionViewTest, CurrentRowsTickOnceFromAnywhereAndSavedRowsNever) {
    // Set before the window exists, so that it is drawn in this appearance from the start.
    AppearanceOverride appearance(mode(), true);
    const auto notes = orphan("com.gone.notes", 300'000'000);
    const auto player = orphan("com.gone.player", 120'000'000, MatchReason::groupID);
    const auto named = orphan("Gone Editor", 40'000'000, MatchReason::appName);
    // Three reasons give three sections. The saved leftover below matches by bundle identifier and
    // so shares the first section with notes.
    store->setOrphanLeftovers({notes, player, named});
    LastScanRows saved;
    saved.orphanLeftovers = {orphan("com.gone.saved", 80'000'000)};
    store->setLastScanRows(saved);
    showSection(QStringLiteral("leftovers"));

    // A row's object name is "leftoverRow." plus the full path, and the parts of a row add a
    // suffix such as ".check".
    const QString notesName = QStringLiteral("leftoverRow.") + QString::fromStdString(notes.path.string());
    auto* notesRow = shown(notesName);
    ASSERT_TRUE(notesRow);
    // The first header sits right at the top; the later ones 12 points lower
    // in their slot.
    auto* first = shown(QStringLiteral("leftovers.header.0"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->y(), 0);
    EXPECT_EQ(first->property("text").toString(), QStringLiteral("Matched by bundle identifier"));
    save(QStringLiteral("leftovers-section"));

    click(notesRow);
    EXPECT_EQ(store->orphanSelectedIDs(), (std::set<std::string>{notes.id()}));
    // On the box itself: one flip, not two.
    click(shown(notesName + QStringLiteral(".check")));
    // The row click before had ticked it, so one flip leaves nothing selected. If box and row both
    // handled the click, the two flips would cancel out and notes would still be ticked.
    EXPECT_TRUE(store->orphanSelectedIDs().empty());

    const QString savedName =
        QStringLiteral("leftoverRow.") + QString::fromStdString(saved.orphanLeftovers.front().path.string());
    ASSERT_TRUE(shown(savedName));
    // A saved row has no box, and a click on its body must not select it either.
    EXPECT_FALSE(shown(savedName + QStringLiteral(".check")));
    click(shown(savedName));
    EXPECT_TRUE(store->orphanSelectedIDs().empty());

    click(shown(QStringLiteral("leftovers.selectAll")));
    // Selects across all three sections and leaves the saved row out. The next click starts from
    // all and so clears.
    EXPECT_EQ(store->orphanSelectedIDs(), (std::set<std::string>{notes.id(), player.id(), named.id()}));
    save(QStringLiteral("leftovers-section-all-ticked"));
    click(shown(QStringLiteral("leftovers.selectAll")));
    EXPECT_TRUE(store->orphanSelectedIDs().empty());
}

TEST_P(LeftoversSectionViewTest, OnlySavedRowsLeaveSelectAllOffAndAnEmptyPendingScanShowsEightPlaceholders) {
    AppearanceOverride appearance(mode(), true);
    LastScanRows saved;
    saved.orphanLeftovers = {orphan("com.gone.saved", 80'000'000), orphan("com.gone.older", 20'000'000)};
    store->setLastScanRows(saved);
    showSection(QStringLiteral("leftovers"));
    auto* box = shown(QStringLiteral("leftovers.selectAll"));
    ASSERT_TRUE(box);
    // Both rows are saved ones, so there is nothing the box could tick: it is off and stays
    // unchecked.
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(box->property("checkState").toInt(), Qt::Unchecked);
    save(QStringLiteral("leftovers-section-saved"));

    // The scan is marked as running before the saved rows are taken away, so at no point is the
    // section both empty and idle.
    store->setIsScanningOrphans(true);
    store->setLastScanRows({});
    QmlHarness::process(100);
    auto* skeleton = shown(QStringLiteral("leftoversSkeleton"));
    ASSERT_TRUE(skeleton);
    // The number of placeholders is fixed and has nothing to do with the two rows shown before.
    EXPECT_EQ(leftoverCountShown(skeleton, QStringLiteral("leftoversSkeleton.row")), 8);
    save(QStringLiteral("leftovers-skeleton"));

    store->setIsScanningOrphans(false);
    QmlHarness::process(100);
    // With the scan over and nothing found, neither the placeholder nor the list remains.
    EXPECT_FALSE(shown(QStringLiteral("leftoversSkeleton")));
    EXPECT_FALSE(shown(QStringLiteral("leftoversList")));
}

// Runs every test of the suite twice. The strings reach mode(), so they have to be names
// AppearanceOverride understands.
INSTANTIATE_TEST_SUITE_P(Appearances, LeftoversSectionViewTest, ::testing::Values("light", "dark"));

// ---- Command-line tools section ------------------------------------------------------

StandaloneCommandLineTool viewScriptTool(const std::filesystem::path& folder, const std::string& name, int shims,
                                         int64_t bytes) {
    StandaloneCommandLineTool tool;
    tool.install.name = name;
    tool.install.folder = folder;
    // The number sets how many shim paths the tool gets: 3 gives bin0, bin1 and bin2 inside its
    // folder. They are paths in a record, and no file is created for them.
    for (int k = 0; k < shims; ++k) tool.install.shims.push_back(folder / ("bin" + std::to_string(k)));
    tool.sizeBytes = bytes;
    return tool;
}

// With canRun false the executable stays unset. The sheet test uses this for a tool whose package
// manager cannot be run.
PackageManagerTool viewPackageTool(PackageManager manager, const std::string& name, int64_t bytes,
                                   std::optional<std::string> context = std::nullopt, bool canRun = true) {
    PackageManagerTool tool;
    tool.manager = manager;
    tool.name = name;
    tool.locations = {"/home/linuxbrew/.linuxbrew/Cellar/" + name};
    tool.context = std::move(context);
    tool.sizeBytes = bytes;
    if (canRun) tool.executable = "/home/linuxbrew/.linuxbrew/bin/brew";
    return tool;
}

class CommandLineToolsViewTest : public LeftoverWindowTest {
protected:
    // Two script tools and two managed ones, so both sections have rows. bun alone has a launch
    // agent and httpie alone a context, which lets the test check that the background mark and the
    // detail line appear on the right row.
    CommandLineToolScanResult sampleTools() const {
        auto bun = viewScriptTool(home.path(".bun"), "bun", 3, 96'000'000);
        bun.install.launchAgents = {{"sh.bun.daemon", home.path("Library/LaunchAgents/sh.bun.daemon.plist")}};
        return {{viewScriptTool(home.path(".local/share/rg"), "ripgrep", 1, 6'000'000), bun},
                {viewPackageTool(PackageManager::homebrew, "httpie", 12'000'000, "python@3.12"),
                 viewPackageTool(PackageManager::npm, "typescript", 23'000'000)}};
    }
};

TEST_P(CommandLineToolsViewTest, RowsTickOnceFromTheirBoxAndSelectAllTicksTheListedTools) {
    AppearanceOverride appearance(mode(), true);
    const auto tools = sampleTools();
    store->setCommandLineTools(tools);
    showSection(QStringLiteral("tools"));
    ASSERT_TRUE(shown(QStringLiteral("tools.header:script")));
    auto* managedHeader = shown(QStringLiteral("tools.header:managed"));
    ASSERT_TRUE(managedHeader);
    // The second header sits 12 points down in its slot, the same gap as between leftover
    // sections.
    EXPECT_EQ(managedHeader->y(), 12);
    EXPECT_TRUE(shown(QStringLiteral("toolRow.bun.background")));
    EXPECT_FALSE(shown(QStringLiteral("toolRow.ripgrep.background")));
    EXPECT_EQ(textOf(QStringLiteral("toolRow.httpie.detail")), QStringLiteral("Homebrew · python@3.12"));
    save(QStringLiteral("tools-section"));

    // A tick redraws its own row: the other rows stay the items they were.
    const QPointer<QQuickItem> httpieRow = shown(QStringLiteral("toolRow.httpie"));
    ASSERT_TRUE(httpieRow);
    click(shown(QStringLiteral("toolRow.ripgrep.check")));
    // The first standalone tool is ripgrep. The click lands on its box and must flip it once; the
    // click on the row then unticks it.
    EXPECT_EQ(store->commandLineToolSelectedIDs(), (std::set<std::string>{tools.standalone[0].id()}));
    EXPECT_EQ(httpieRow.data(), shown(QStringLiteral("toolRow.httpie")));
    click(shown(QStringLiteral("toolRow.ripgrep")));
    EXPECT_TRUE(store->commandLineToolSelectedIDs().empty());
    // With one managed tool ticked the state is mixed, so the box ticks the rest: two script tools
    // and two managed ones make 4.
    click(shown(QStringLiteral("toolRow.typescript")));
    click(shown(QStringLiteral("tools.selectAll")));
    EXPECT_EQ(store->commandLineToolSelectedIDs().size(), 4U);
    save(QStringLiteral("tools-section-all-ticked"));
}

TEST_P(CommandLineToolsViewTest, APendingScanWithNoToolShowsThePlaceholder) {
    AppearanceOverride appearance(mode(), true);
    store->setIsScanningCommandLineTools(true);
    showSection(QStringLiteral("tools"));
    // The tools section uses the same placeholder as the leftovers, down to its object name and
    // its eight rows.
    auto* skeleton = shown(QStringLiteral("leftoversSkeleton"));
    ASSERT_TRUE(skeleton);
    EXPECT_EQ(leftoverCountShown(skeleton, QStringLiteral("leftoversSkeleton.row")), 8);
}

INSTANTIATE_TEST_SUITE_P(Appearances, CommandLineToolsViewTest, ::testing::Values("light", "dark"));

// ---- Leftover sheets ------------------------------------------------------------------

class LeftoverSheetsViewTest : public LeftoverWindowTest {};

TEST_P(LeftoverSheetsViewTest, TheOrphanReviewConfirmsItsOwnTicksAndEscapeKeepsTheSectionsSelection) {
    AppearanceOverride appearance(mode(), true);
    // The tick is given twice: as the item's flag, and below in the store's selection, from which
    // the cleanup is requested.
    const auto group = orphan("group.com.gone.notes", 100'000'000, MatchReason::groupID, true);
    const auto named = orphan("Gone Player", 200'000'000, MatchReason::appName, true);
    store->setOrphanLeftovers({group, named});
    store->setOrphanSelectedIDs({group.id(), named.id()});
    showPresentations();
    store->requestOrphanCleanup();
    // A longer wait than after a click, to give the sheet time to open and take its size.
    QmlHarness::process(300);
    auto* sheet = shown(QStringLiteral("orphanReview"));
    ASSERT_TRUE(sheet);
    EXPECT_GE(sheet->width(), 600);
    EXPECT_GE(sheet->height(), 520);
    EXPECT_GE(shown(QStringLiteral("orphanReview.list"))->height(), 260);
    EXPECT_EQ(textOf(QStringLiteral("orphanReview.title")), QStringLiteral("Remove leftovers from removed apps?"));
    // 100 + 200 MB for the two ticked items. The size line and the number on the button both come
    // from the sheet's ticks.
    EXPECT_EQ(textOf(QStringLiteral("orphanReview.sizeLine")), QStringLiteral("Moving 300 MB to Trash"));
    EXPECT_EQ(textOf(QStringLiteral("orphanReview.confirm")), QStringLiteral("Move 2 to Trash"));
    save(QStringLiteral("orphan-review"));

    click(shown(QStringLiteral("orphanReview.item.0.check")));
    click(shown(QStringLiteral("orphanReview.item.1.check")));
    auto* confirm = shown(QStringLiteral("orphanReview.confirm"));
    ASSERT_TRUE(confirm);
    // With both unticked on the sheet the button counts 0 and is disabled, so an empty cleanup
    // cannot be confirmed.
    EXPECT_EQ(confirm->property("text").toString(), QStringLiteral("Move 0 to Trash"));
    EXPECT_FALSE(confirm->isEnabled());
    key(Qt::Key_Escape);
    // Escape drops the plan. The section's selection still holds both ids, although both were
    // unticked on the sheet: the sheet's ticks belong to the plan and are not written back when it
    // is cancelled.
    EXPECT_FALSE(store->orphanCleanupPlan().has_value());
    EXPECT_EQ(store->orphanSelectedIDs(), (std::set<std::string>{group.id(), named.id()}));
    EXPECT_FALSE(shown(QStringLiteral("orphanReview")));
}

TEST_P(LeftoverSheetsViewTest, TheRemovedAppSheetKeepsFilesAndShowsTheNextAppFresh) {
    AppearanceOverride appearance(mode(), true);
    showPresentations();
    RemovedAppLeftoverPlan plan;
    plan.app.name = "Notes";
    plan.app.bundleURL = home.path("Applications/Notes.app");
    plan.items = {orphan("com.gone.notes", 30'000'000, MatchReason::bundleID, true),
                  orphan("Notes Cache", 4'000'000, MatchReason::appName, true)};
    // This sheet opens because a plan is present in the store, so the test needs no request to a
    // scan.
    store->setRemovedAppLeftoverPlan(plan);
    QmlHarness::process(300);
    auto* sheet = shown(QStringLiteral("removedAppLeftovers"));
    ASSERT_TRUE(sheet);
    EXPECT_GE(sheet->width(), 600);
    EXPECT_GE(sheet->height(), 460);
    EXPECT_GE(shown(QStringLiteral("removedAppLeftovers.list"))->height(), 220);
    EXPECT_EQ(textOf(QStringLiteral("removedAppLeftovers.title")), QStringLiteral("Notes left files behind"));
    EXPECT_EQ(textOf(QStringLiteral("removedAppLeftovers.cancel")), QStringLiteral("Keep Files"));
    EXPECT_TRUE(shown(QStringLiteral("removedAppLeftovers.icon")));
    save(QStringLiteral("removed-app-leftovers"));

    click(shown(QStringLiteral("removedAppLeftovers.item.0.check")));
    // Two items came ticked and one has just been unticked.
    EXPECT_EQ(textOf(QStringLiteral("removedAppLeftovers.confirm")), QStringLiteral("Move 1 to Trash"));
    click(shown(QStringLiteral("removedAppLeftovers.cancel")));
    // Keep Files closes the sheet by clearing the plan, which makes room for the next app's plan.
    EXPECT_FALSE(store->removedAppLeftoverPlan().has_value());

    RemovedAppLeftoverPlan next;
    next.app.name = "Player";
    next.app.bundleURL = home.path("Applications/Player.app");
    next.items = {orphan("com.gone.player", 10'000'000, MatchReason::bundleID, true),
                  orphan("com.gone.player.helper", 1'000'000, MatchReason::bundleID, true)};
    // Shown in the same window after Notes, where the first item had been unticked. "Move 2"
    // proves that the ticks come from the new plan and that nothing carries over from the same
    // position in the old one.
    store->setRemovedAppLeftoverPlan(next);
    QmlHarness::process(300);
    EXPECT_EQ(textOf(QStringLiteral("removedAppLeftovers.title")), QStringLiteral("Player left files behind"));
    EXPECT_EQ(textOf(QStringLiteral("removedAppLeftovers.confirm")), QStringLiteral("Move 2 to Trash"));
}

INSTANTIATE_TEST_SUITE_P(Appearances, LeftoverSheetsViewTest, ::testing::Values("light", "dark"));

// ---- Command-line tool sheet ----------------------------------------------------------

class ToolSheetRecordingDesktop final : public FinderReveal::Desktop {
public:
    void reveal(const std::filesystem::path&) override {}
    // Keeps the copied text where the test can read it and leaves the machine's real clipboard
    // alone.
    void setClipboardText(const std::string& text) override { clipboard = text; }
    std::string clipboard;
};

class CommandLineToolSheetViewTest : public LeftoverWindowTest {
protected:
    // One script tool with settings, launch agents and a kept folder, and one Homebrew tool whose
    // executable is unset. Together they cover both ways of removal and the state of a missing
    // manager.
    CommandLineToolRemovalPlan samplePlan() const {
        auto rg = viewScriptTool(home.path(".local/share/rg"), "ripgrep", 1, 40'000'000);
        rg.settingsFiles = {"config", "history"};
        rg.install.launchAgents = {{"dev.rg.index", home.path("Library/LaunchAgents/dev.rg.index.plist")},
                                   {"dev.rg.watch", home.path("Library/LaunchAgents/dev.rg.watch.plist")}};
        rg.install.kept = {home.path(".config/rg")};
        return CommandLineToolRemovalPlan::make(
            {rg}, {viewPackageTool(PackageManager::homebrew, "httpie", 12'000'000, "python@3.12", false)});
    }
};

TEST_P(CommandLineToolSheetViewTest, EachPhaseShowsItsTitleStatusesAndFooter) {
    AppearanceOverride appearance(mode(), true);
    using Phase = CommandLineToolRemovalPlan::Phase;
    using State = CommandLineToolRemovalPlan::ItemState;
    auto desktop = std::make_shared<ToolSheetRecordingDesktop>();
    // The desktop is shared by the process, so the earlier one is put back as the last step of the
    // test.
    const auto previous = FinderReveal::desktop();
    FinderReveal::setDesktop(desktop);
    showPresentations();
    // The phases are set by hand: each step changes this local plan and gives it to the store
    // again. Nothing is removed, and a change shows on the sheet only after the plan has been set
    // anew.
    auto plan = samplePlan();
    // Taken once here, as the ids are the keys under which the tools' states are entered later.
    const auto rgID = plan.tools.front().id();
    const auto httpieID = plan.managed.front().id();
    store->setCommandLineToolRemovalPlan(plan);
    QmlHarness::process(300);

    // Review.
    ASSERT_TRUE(shown(QStringLiteral("commandLineToolReview")));
    EXPECT_EQ(textOf(QStringLiteral("commandLineToolReview.title")), QStringLiteral("Remove 2 command-line tools?"));
    // The two sizes stay apart because the removals differ: ripgrep's 40 MB go to the Trash, while
    // httpie's 12 MB are freed by its package manager.
    EXPECT_EQ(textOf(QStringLiteral("commandLineToolReview.status")),
              QStringLiteral("Moving 40 MB to Trash, freeing 12 MB"));
    EXPECT_EQ(textOf(QStringLiteral("commandLineToolReview.confirm")), QStringLiteral("Remove 2"));
    EXPECT_EQ(leftoverCountShown(window()->contentItem(), QStringLiteral("commandLineToolReview.job")), 2);
    // httpie was made without an executable, so its row shows the missing note, along with a way
    // to copy the command for running it by hand.
    EXPECT_TRUE(shown(QStringLiteral("commandLineToolReview.missing.httpie")));
    EXPECT_TRUE(shown(QStringLiteral("commandLineToolReview.copy.httpie")));
    // A second sheet model on the same store, called directly in place of a click on the copy
    // button. The command ends up in the recording desktop.
    CommandLineToolSheetModel copier;
    copier.setStore(store.get());
    copier.copyCommand(QString::fromStdString(httpieID));
    EXPECT_EQ(desktop->clipboard, "brew uninstall --formula httpie");
    save(QStringLiteral("tool-review"));

    // Checking: both buttons off, Escape ignored.
    plan.phase = Phase::checking;
    store->setCommandLineToolRemovalPlan(plan);
    QmlHarness::process(100);
    EXPECT_EQ(textOf(QStringLiteral("commandLineToolReview.confirm")), QStringLiteral("Checking..."));
    EXPECT_FALSE(shown(QStringLiteral("commandLineToolReview.confirm"))->isEnabled());
    EXPECT_FALSE(shown(QStringLiteral("commandLineToolReview.cancel"))->isEnabled());
    key(Qt::Key_Escape);
    // The plan is still there: while checking, Escape must not close the sheet, unlike during the
    // orphan review.
    EXPECT_TRUE(store->commandLineToolRemovalPlan().has_value());

    // A refusal returns to review with its note and Try Again.
    plan.phase = Phase::review;
    // The refusal is a field beside the phase. The phase is review again, and it is the presence
    // of this text that brings the note and turns the button into Try Again.
    plan.refusal = "ripgrep is in use by rg (pid 4242).";
    store->setCommandLineToolRemovalPlan(plan);
    QmlHarness::process(100);
    EXPECT_TRUE(shown(QStringLiteral("commandLineToolReview.refusal")));
    EXPECT_EQ(textOf(QStringLiteral("commandLineToolReview.confirm")), QStringLiteral("Try Again"));
    save(QStringLiteral("tool-review-refused"));

    // Working: one spinner, the other done; Done shown but off.
    plan.phase = Phase::working;
    // The refusal has to be cleared by hand, as changing the phase does not touch it.
    plan.refusal.reset();
    plan.states[rgID] = State{State::Kind::running, {}};
    plan.states[httpieID] = State{State::Kind::managerMissing, {}};
    store->setCommandLineToolRemovalPlan(plan);
    QmlHarness::process(100);
    EXPECT_FALSE(shown(QStringLiteral("commandLineToolReview.refusal")));
    EXPECT_EQ(textOf(QStringLiteral("commandLineToolReview.status")), QStringLiteral("Removing…"));
    ASSERT_TRUE(shown(QStringLiteral("commandLineToolReview.done")));
    EXPECT_FALSE(shown(QStringLiteral("commandLineToolReview.done"))->isEnabled());
    // Done takes the place of the confirm button while working, and it is disabled because ripgrep
    // is still running.
    EXPECT_FALSE(shown(QStringLiteral("commandLineToolReview.confirm")));
    EXPECT_TRUE(shown(QStringLiteral("commandLineToolReview.missing.httpie")));
    save(QStringLiteral("tool-review-working"));

    // Finished with one failure.
    plan.phase = Phase::finished;
    plan.states[rgID] = State::failed("The folder could not be moved: permission denied.");
    store->setCommandLineToolRemovalPlan(plan);
    QmlHarness::process(100);
    EXPECT_EQ(textOf(QStringLiteral("commandLineToolReview.title")), QStringLiteral("Some tools weren't removed"));
    // The failed move of ripgrep and the missing manager of httpie both count, so one failure
    // gives 2 not removed.
    EXPECT_EQ(textOf(QStringLiteral("commandLineToolReview.status")), QStringLiteral("2 not removed"));
    EXPECT_TRUE(shown(QStringLiteral("commandLineToolReview.failure.ripgrep")));
    EXPECT_TRUE(shown(QStringLiteral("commandLineToolReview.done"))->isEnabled());
    save(QStringLiteral("tool-review-finished"));
    // Return acts as Done once that button is enabled, and closing the sheet clears the plan in
    // the store.
    key(Qt::Key_Return);
    EXPECT_FALSE(store->commandLineToolRemovalPlan().has_value());
    FinderReveal::setDesktop(previous);
}

INSTANTIATE_TEST_SUITE_P(Appearances, CommandLineToolSheetViewTest, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel::Uninstaller
