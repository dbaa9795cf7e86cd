/*
 * Checks the wording and tick rules of the step where a user confirms an uninstall, first through
 * the free functions in UninstallReview and then through UninstallReviewSheetModel. The helpers
 * build small plans with known sizes, so the expected counts and totals can be worked out by hand.
 * The text tests pass a plan straight to a function. The sheet tests call show() first, change
 * ticks by app and item index, and read the outcome from the counts or from the plan carried by
 * the confirmed signal.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Views/Uninstaller/UninstallReviewRules.h"
#include "Views/Uninstaller/UninstallReviewSheetModel.h"

namespace vantorel::Uninstaller {
namespace {

UninstallItem reviewItem(const std::string& path, UninstallCategory category, int64_t bytes, bool selected = true) {
    UninstallItem item;
    item.path = path;
    item.category = category;
    item.sizeBytes = bytes;
    item.isSelected = selected;
    return item;
}

// Each app gets two items: a bundle of 40 MB and a ticked preferences file of 1 MB. Two fully
// ticked apps therefore make 4 items and 82 MB, the figures the sheet test expects. The bundle is
// item 0 and the preferences item 1, and tests address them by these indexes.
UninstallAppPlan reviewApp(const std::string& name, bool cask = false, bool bundleTicked = true) {
    InstalledApp app;
    app.name = name;
    app.bundleURL = "/home/u/Applications/" + name + ".app";
    if (cask) app.homebrewCask = HomebrewCask{name, "/home/linuxbrew/.linuxbrew"};
    return UninstallAppPlan::make(
        app, {reviewItem(app.bundleURL.string(), UninstallCategory::bundle, 40'000'000, bundleTicked),
              reviewItem("/home/u/.config/" + name, UninstallCategory::preferences, 1'000'000)});
}

// The plan id joins the app ids with "|". It has to be built before the vector is moved into the
// plan, since the loop still reads the apps.
UninstallPlan reviewPlan(std::vector<UninstallAppPlan> apps) {
    UninstallPlan plan;
    for (const auto& app : apps) plan.id += (plan.id.empty() ? "" : "|") + app.id();
    plan.apps = std::move(apps);
    return plan;
}

TEST(UninstallReviewRulesTest, TitlesNameOneAppOrCountSeveral) {
    EXPECT_EQ(UninstallReview::titleText(reviewPlan({reviewApp("Sketchpad")})), "Uninstall Sketchpad?");
    EXPECT_EQ(UninstallReview::titleText(reviewPlan({reviewApp("A"), reviewApp("B"), reviewApp("C")})),
              "Uninstall 3 apps?");
}

TEST(UninstallReviewRulesTest, HomebrewIsOfferedOnlyForCaskAppsWhoseBundleIsTicked) {
    // The number in the primary title counts ticked items, not apps: an unticked bundle leaves 1
    // item for Sketchpad, and Tally adds 2, giving "Move 3 to Trash". A nullopt secondary means
    // that no second button is offered.
    struct Case {
        const char* what;
        UninstallPlan plan;
        std::vector<std::string> candidates;
        std::optional<std::string> secondary;
        std::string primary;
        std::string introStart;
    };
    const Case cases[] = {
        {"no cask",
         reviewPlan({reviewApp("Sketchpad")}),
         {},
         std::nullopt,
         "Move 2 to Trash",
         "Brisklet moves each app"},
        {"cask with its bundle unticked",
         reviewPlan({reviewApp("Sketchpad", true, false), reviewApp("Tally")}),
         {},
         std::nullopt,
         "Move 3 to Trash",
         "Brisklet moves each app"},
        {"one cask",
         reviewPlan({reviewApp("Sketchpad", true)}),
         {"Sketchpad"},
         "Move All to Trash",
         "Remove with Homebrew",
         "Homebrew installed Sketchpad. Remove with Homebrew runs the cask’s"},
        {"two casks",
         reviewPlan({reviewApp("A", true), reviewApp("Tally"), reviewApp("B", true)}),
         {"A", "B"},
         "Move All to Trash",
         "Remove with Homebrew",
         "Homebrew installed A and B. Remove with Homebrew runs each"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        for (const auto& app : UninstallReview::homebrewCandidates(c.plan)) names.push_back(app.app.name);
        EXPECT_EQ(names, c.candidates) << c.what;
        EXPECT_EQ(UninstallReview::secondaryButtonTitle(c.plan), c.secondary) << c.what;
        EXPECT_EQ(UninstallReview::primaryButtonTitle(c.plan), c.primary) << c.what;
        // rfind with start position 0 can match only at the very beginning, so this is a prefix
        // test; the rest of the intro stays free to vary.
        EXPECT_EQ(UninstallReview::introText(c.plan).rfind(c.introStart, 0), 0u)
            << c.what << ": " << UninstallReview::introText(c.plan);
    }
    // The cask app keeps its note even when Homebrew is not offered.
    EXPECT_EQ(UninstallReview::appNotes(reviewApp("Sketchpad", true, false)),
              (std::vector<std::string>{"Installed by Homebrew"}));
}

TEST(UninstallReviewRulesTest, TheSheetHandsItsOwnTicksBackAndKeepsThemUntilThePlanChanges) {
    UninstallReviewSheetModel sheet;
    sheet.show(reviewPlan({reviewApp("Sketchpad", true), reviewApp("Tally")}));
    QSignalSpy confirmed(&sheet, &UninstallReviewSheetModel::confirmed);
    EXPECT_EQ(sheet.sizeLine(), "Moving 82 MB to Trash");
    EXPECT_EQ(sheet.selectedCount(), 4);

    // Unticks the preferences of Tally, the second app, taking the count from 4 to 3. The plan in
    // the signal must show this change, although the plan given to show() had the item ticked.
    sheet.toggleItem(1, 1);
    EXPECT_EQ(sheet.selectedCount(), 3);
    sheet.confirm(false);
    ASSERT_EQ(confirmed.size(), 1);
    auto handed = confirmed.front().at(0).value<UninstallPlan>();
    EXPECT_FALSE(handed.apps[0].removesThroughHomebrew);
    EXPECT_FALSE(handed.apps[1].items[1].isSelected);
    sheet.confirm(true);
    handed = confirmed.back().at(0).value<UninstallPlan>();
    EXPECT_TRUE(handed.apps[0].removesThroughHomebrew);

    // Nothing ticked: nothing to confirm.
    sheet.toggleHeader(0);  // all: clears
    // Tally still lacks the item unticked earlier, so its header is mixed and this click ticks
    // both of its items. With Sketchpad cleared just before, the count is 0 + 2.
    sheet.toggleHeader(1);  // mixed: ticks all
    EXPECT_EQ(sheet.selectedCount(), 2);
    sheet.toggleHeader(1);
    EXPECT_EQ(sheet.selectedCount(), 0);
    EXPECT_EQ(sheet.primaryTitle(), "Move 0 to Trash");
    sheet.confirm(true);
    // Still the two signals from the earlier confirms: with no item ticked, confirm() emits
    // nothing.
    EXPECT_EQ(confirmed.size(), 2);
}

TEST(UninstallReviewRulesTest, AKeptItemNeitherTicksFromItsRowNorCountsAndSaysWhoUsesIt) {
    auto app = reviewApp("Sketchpad");
    auto kept = reviewItem("/home/u/.config/shared", UninstallCategory::applicationSupport, 5'000, false);
    kept.keptForApp = "Tally";
    app.items.push_back(kept);
    UninstallReviewSheetModel sheet;
    sheet.show(reviewPlan({app}));
    EXPECT_EQ(UninstallReview::keptNote(kept), "Kept, still used by Tally");
    // Item 2 is the kept one. Its row refuses the tick, so the count stays at the app's two
    // ordinary items.
    sheet.toggleItem(0, 2);
    EXPECT_EQ(sheet.selectedCount(), 2);
    sheet.toggleHeader(0);  // all → none
    sheet.toggleHeader(0);  // none → all it may tick
    // The count shows that the header leaves the kept item out when it judges its state. If the
    // unticked kept item made the header mixed, the first click would tick all and the second
    // would clear, ending at 0 and not 2.
    EXPECT_EQ(sheet.selectedCount(), 2);
    const auto items = sheet.apps().front().toMap().value(QStringLiteral("items")).toList();
    EXPECT_TRUE(items[2].toMap().value(QStringLiteral("isToggleDisabled")).toBool());
    EXPECT_EQ(items[2].toMap().value(QStringLiteral("keptNote")).toString(), "Kept, still used by Tally");
}

// The kind left at its default gives the text with counts, while uninstallerRemoved gives the one
// naming the uninstaller. The second case copies the first, so its counts are still set but do not
// appear in the text.
TEST(UninstallReviewRulesTest, PartialSuiteTexts) {
    PartialSuite some;
    some.groupName = "Studio";
    some.pickedCount = 1;
    some.totalCount = 3;
    EXPECT_EQ(UninstallReview::partialSuiteText(some),
              "You picked 1 of 3 apps in Studio. Removing only some of them can stop its own uninstaller from "
              "removing the rest.");
    PartialSuite uninstaller = some;
    uninstaller.kind = PartialSuite::Kind::uninstallerRemoved;
    uninstaller.uninstallerName = "Studio Uninstaller";
    EXPECT_EQ(UninstallReview::partialSuiteText(uninstaller),
              "Studio Uninstaller is the uninstaller that came with Studio. Open it first, so it can remove the parts "
              "it installed outside this folder.");
}

}  // namespace
}  // namespace vantorel::Uninstaller
