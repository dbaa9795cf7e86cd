/*
 * Checks one sheet model in its two roles, reviewing leftovers of apps that are long gone and
 * leftovers of an app just removed. A plan reaches the sheet through the store it is attached to,
 * or directly through `show()`. From then on ticks change only the sheet's own plan: `confirm()`
 * sends that plan out in a signal, while `cancel()` clears the plan in the store and leaves the
 * sheet without one. A sheet that stays attached takes up the next plan the store is given.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "Services/Store/StoreFixture.h"
#include "Views/Uninstaller/LeftoverSheetModel.h"

namespace vantorel::Uninstaller {
namespace {

using vantorel::testing::StoreTest;

// Both leftover reviews over a store: their texts, their own plan copy and
// what Cancel and "Keep Files" leave behind.
class LeftoverSheetModelTest : public StoreTest {
protected:
    void SetUp() override { store = makeStore(); }

    // Items are ticked and matched by bundle ID unless a test says otherwise. The path is only put
    // together, and no file is created.
    UninstallItem sheetItem(const std::string& name, int64_t bytes, MatchReason reason = MatchReason::bundleID,
                            bool selected = true) const {
        UninstallItem item;
        item.path = home.path("Library/Application Support/" + name);
        item.sizeBytes = bytes;
        item.matchReason = reason;
        item.isSelected = selected;
        item.safetyInfo.headline = name;
        return item;
    }

    // Leaves `trashedBundleURL` unset, so a test that wants a bundle in the Trash adds it itself.
    RemovedAppLeftoverPlan removedPlan(const std::string& name, std::vector<UninstallItem> items) const {
        RemovedAppLeftoverPlan plan;
        plan.app.name = name;
        plan.app.bundleURL = home.path("Applications/" + name + ".app");
        plan.items = std::move(items);
        return plan;
    }

    // The sheets are locals of the tests and hold a raw pointer to this store. They are destroyed
    // before the fixture, so the store outlives them.
    std::unique_ptr<KestroStore> store;
};

TEST_F(LeftoverSheetModelTest, TheOrphanReviewSaysWhatGoesAndNotesWhyEachRowMatched) {
    LeftoverSheetModel sheet;
    sheet.setStore(store.get());
    EXPECT_FALSE(sheet.hasPlan());
    // The sheet was attached while the store had no plan, so this also checks that a plan set
    // later reaches it. The two match reasons lead to different notes, and only the match by name
    // asks the user to check.
    store->setOrphanCleanupPlan(OrphanCleanupPlan{
        {sheetItem("a", 100'000'000, MatchReason::groupID), sheetItem("b", 200'000'000, MatchReason::appName)}});
    ASSERT_TRUE(sheet.hasPlan());
    EXPECT_EQ(sheet.title(), QStringLiteral("Remove leftovers from removed apps?"));
    EXPECT_EQ(sheet.intro(),
              QStringLiteral("These folders belong to apps you no longer have installed. This is app data, not a "
                             "rebuildable cache, so it will not come back on its own. Everything moves to the Trash, "
                             "so you can put it back until you empty it."));
    const auto rows = sheet.items();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap().value("evidenceNote").toString(), QStringLiteral("Matched by app group"));
    EXPECT_EQ(rows[1].toMap().value("evidenceNote").toString(),
              QStringLiteral("Matched by name, check this belongs to the app"));
    // 100 MB + 200 MB, as both items are ticked.
    EXPECT_EQ(sheet.sizeLine(), QStringLiteral("Moving 300 MB to Trash"));
    EXPECT_EQ(sheet.cancelTitle(), QStringLiteral("Cancel"));
    EXPECT_EQ(sheet.confirmTitle(), QStringLiteral("Move 2 to Trash"));
    EXPECT_EQ(sheet.minimumHeight(), 520);
    EXPECT_EQ(sheet.listMinimumHeight(), 260);
}

TEST_F(LeftoverSheetModelTest, TicksChangeOnlyTheSheetsCopyAndCancelKeepsTheSectionsSelection) {
    const auto a = sheetItem("a", 100);
    const auto b = sheetItem("b", 200);
    store->setOrphanLeftovers({a, b});
    store->setOrphanSelectedIDs({a.id(), b.id()});
    // Takes no arguments: the plan is made from the leftovers and the selection already in the
    // store, so both must be set first.
    store->requestOrphanCleanup();
    LeftoverSheetModel sheet;
    sheet.setStore(store.get());
    ASSERT_EQ(sheet.selectedCount(), 2);

    sheet.toggleItem(0);
    sheet.toggleItem(1);
    EXPECT_EQ(sheet.selectedCount(), 0);
    EXPECT_EQ(sheet.confirmTitle(), QStringLiteral("Move 0 to Trash"));
    int confirmations = 0;
    QObject::connect(&sheet, &LeftoverSheetModel::orphansConfirmed, [&] { ++confirmations; });
    // With nothing ticked, confirming must do nothing, so no signal is expected.
    sheet.confirm();
    EXPECT_EQ(confirmations, 0);
    // The store's plan kept its ticks.
    EXPECT_EQ(store->orphanCleanupPlan()->totalSelectedItems(), 2);

    // Cancelling drops the plan, but the section's own selection stays, so the user finds the same
    // ticks on returning to the list.
    sheet.cancel();
    EXPECT_FALSE(store->orphanCleanupPlan().has_value());
    EXPECT_FALSE(sheet.hasPlan());
    EXPECT_EQ(store->orphanSelectedIDs(), (std::set<std::string>{a.id(), b.id()}));
}

TEST_F(LeftoverSheetModelTest, ConfirmHandsBackTheSheetsCopyWithItsTicks) {
    LeftoverSheetModel sheet;
    // `show()` hands the plan over directly, so this sheet works without a store.
    sheet.show(OrphanCleanupPlan{{sheetItem("a", 100), sheetItem("b", 200)}});
    std::vector<OrphanCleanupPlan> confirmed;
    QObject::connect(&sheet, &LeftoverSheetModel::orphansConfirmed,
                     [&](const OrphanCleanupPlan& plan) { confirmed.push_back(plan); });
    sheet.toggleItem(0);
    EXPECT_EQ(sheet.confirmTitle(), QStringLiteral("Move 1 to Trash"));
    sheet.confirm();
    ASSERT_EQ(confirmed.size(), 1U);
    const auto handed = confirmed.front();
    ASSERT_EQ(handed.items.size(), 2U);
    // The plan is handed on whole, with unticked items still in it. Whoever receives the signal
    // has to look at `isSelected` and not treat each item as one to remove.
    EXPECT_FALSE(handed.items[0].isSelected);
    EXPECT_TRUE(handed.items[1].isSelected);
}

TEST_F(LeftoverSheetModelTest, TheRemovedAppSheetNamesTheAppKeepsFilesAndTakesTheNextPlanFresh) {
    LeftoverSheetModel sheet;
    // The kind is chosen before the store is attached, so the sheet follows the removed-app plan
    // from the start. The other tests keep the default, the orphan review.
    sheet.setKind(LeftoverSheetModel::Kind::RemovedApp);
    sheet.setStore(store.get());
    store->setRemovedAppLeftoverPlan(removedPlan("Notes", {sheetItem("n1", 10), sheetItem("n2", 20)}));
    EXPECT_EQ(sheet.title(), QStringLiteral("Notes left files behind"));
    EXPECT_EQ(sheet.intro(),
              QStringLiteral("Notes was removed, but these files are still on this computer. Anything you "
                             "keep ticked moves to the Trash, so you can put it back until you "
                             "empty it."));
    EXPECT_EQ(sheet.cancelTitle(), QStringLiteral("Keep Files"));
    EXPECT_EQ(sheet.items()[0].toMap().value("evidenceNote").toString(), QString());
    // This plan has no trashed bundle, which shows as an empty string. `QString()` compares equal
    // to any empty string.
    EXPECT_EQ(sheet.trashedBundlePath(), QString());
    EXPECT_EQ(sheet.minimumHeight(), 460);
    EXPECT_EQ(sheet.listMinimumHeight(), 220);
    // Leaves one item unticked on purpose, so that the next plan can show whether old ticks carry
    // over.
    sheet.toggleItem(0);
    EXPECT_EQ(sheet.selectedCount(), 1);

    sheet.cancel();
    EXPECT_FALSE(store->removedAppLeftoverPlan().has_value());

    auto next = removedPlan("Player", {sheetItem("p1", 10), sheetItem("p2", 20), sheetItem("p3", 30)});
    next.trashedBundleURL = home.path(".local/share/Trash/files/Player.app");
    store->setRemovedAppLeftoverPlan(next);
    EXPECT_EQ(sheet.title(), QStringLiteral("Player left files behind"));
    // All three items are ticked. Had the sheet kept its tick for row 0 from the previous plan,
    // this would be 2.
    EXPECT_EQ(sheet.selectedCount(), 3);
    EXPECT_EQ(sheet.trashedBundlePath(), QString::fromStdString(next.trashedBundleURL->string()));
}

}  // namespace
}  // namespace vantorel::Uninstaller
