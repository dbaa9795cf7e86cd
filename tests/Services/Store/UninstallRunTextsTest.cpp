/*
 * Checks the sentences and reasons shown after an uninstall run, by calling the text functions
 * directly with small hand-made values. No store or disk is involved, and expected strings are
 * compared whole, so changed wording fails here. The cases concentrate on the choices behind the
 * text: singular or plural, whether names are sorted and repeated, which reason wins, and whether
 * the app reached the Trash.
 */
#include <gtest/gtest.h>

#include "Services/Store/UninstallRunTexts.h"

namespace vantorel::testing {
namespace {

// The owner's name travels in the safety headline, which is where the message finds it.
UninstallItem keptFor(const std::string& owner) {
    UninstallItem item;
    item.path = "/home/user/Library/Application Support/" + owner;
    item.safetyInfo.headline = owner;
    return item;
}

// Names are made unique and sorted before the wording is chosen. Two items of Editor thus give the
// singular sentence, and "viewer, Editor, Player, Editor" becomes "Editor, Player, viewer".
TEST(UninstallRunTextsTest, KeptOwnersAreNamedOnceInPlainOrder) {
    struct Case {
        std::vector<std::string> owners;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"Editor"}, "Editor is open or back on this Mac, so its files were kept."},
        {{"Editor", "Editor"}, "Editor is open or back on this Mac, so its files were kept."},
        {{"viewer", "Editor", "Player", "Editor"},
         "These apps are open or back on this Mac, so their files were kept: Editor, Player, viewer."},
    };
    for (const auto& testCase : cases) {
        std::vector<UninstallItem> kept;
        for (const auto& owner : testCase.owners) kept.push_back(keptFor(owner));
        EXPECT_EQ(UninstallRunTexts::keptOwnersMessage(kept), testCase.message);
    }
}

// A skip outranks a failure for the same bundle. A missing report, an empty one and a missing full
// disk access all come out as unknown.
TEST(UninstallRunTextsTest, AHeldAppShowsItsSkipFirstThenItsFailureButNeverFullDiskAccess) {
    const std::string bundle = "/Applications/Tool.app";
    const auto failed = [&](CleanFailureReason reason) {
        // The failed path ends in a slash while the bundle asked about does not; the inUse case
        // passes only if the two are still matched.
        return FailedDeletionItem::make(bundle + "/", std::nullopt, reason, 1, DeletionRoute::cache());
    };
    // Holds both a failure and a skip for one bundle, which is what makes the order of precedence
    // visible.
    DeletionReport skippedAndFailed;
    skippedAndFailed.failedItems = {failed(CleanFailureReason::inUse)};
    skippedAndFailed.skippedItems = {SkippedDeletionItem::make(bundle, std::nullopt, "", true, DeletionRoute::cache())};
    DeletionReport inUse;
    inUse.failedItems = {failed(CleanFailureReason::inUse)};
    DeletionReport access;
    access.failedItems = {failed(CleanFailureReason::needsFullDiskAccess)};
    // A report that exists but says nothing about the bundle, as opposed to the null pointer in
    // the first case.
    const DeletionReport other;
    const struct {
        const DeletionReport* report;
        CleanFailureReason reason;
    } cases[] = {
        {nullptr, CleanFailureReason::unknown}, {&skippedAndFailed, CleanFailureReason::safetySkipped},
        {&inUse, CleanFailureReason::inUse},    {&access, CleanFailureReason::unknown},
        {&other, CleanFailureReason::unknown},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(UninstallRunTexts::heldAppReason(bundle, testCase.report), testCase.reason);
}

// Each kind of reason appears twice, with and without a move to the Trash, because the sentence
// may claim the move only when it happened. A refusal quotes Homebrew's own words either way.
TEST(UninstallRunTextsTest, HomebrewFallbackNotesSayWhyAndWhereTheAppWent) {
    using Reason = UninstallRunTexts::HomebrewFallbackReason;
    const struct {
        Reason reason;
        bool moved;
        std::string note;
    } cases[] = {
        {Reason::of(Reason::Kind::notListed), true,
         "Homebrew no longer lists Tool, so Brisklet moved it to the Trash instead."},
        {Reason::of(Reason::Kind::notListed), false, "Homebrew no longer lists Tool."},
        {Reason::of(Reason::Kind::stillPresent), true,
         "Homebrew finished but Tool was still there, so Brisklet moved it to the Trash instead."},
        {Reason::of(Reason::Kind::stillPresent), false, "Homebrew finished but Tool was still there."},
        {Reason::of(Reason::Kind::managerMissing), true,
         "Brisklet couldn't find Homebrew, so it moved Tool to the Trash instead."},
        {Reason::of(Reason::Kind::managerMissing), false, "Brisklet couldn't find Homebrew to remove Tool."},
        {Reason::refused("Error: busy"), true,
         "Homebrew couldn't remove Tool, so Brisklet moved it to the Trash instead. Homebrew said: Error: busy"},
        {Reason::refused("Error: busy"), false, "Homebrew couldn't remove Tool. Homebrew said: Error: busy"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(UninstallRunTexts::homebrewFallbackNote("Tool", testCase.reason, testCase.moved), testCase.note);
}

// The list is taken as given, neither sorted nor made unique, unlike the kept owners above: Viewer
// appears twice.
TEST(UninstallRunTextsTest, StillOpenAppsAreNamedInTheGivenOrder) {
    InstalledApp editor;
    editor.name = "Editor";
    InstalledApp viewer;
    viewer.name = "Viewer";
    EXPECT_EQ(UninstallRunTexts::stillOpenMessage({viewer, editor, viewer}),
              "These apps are still open, so they were left installed: Viewer, Editor, Viewer. Quit them and try "
              "again.");
    // A failed bundle deletion names the app when there is one and falls back to a general
    // sentence for several.
    EXPECT_EQ(UninstallRunTexts::bundleDeletionFailedMessage({"Editor"}), "Unable to remove Editor. Please try again.");
    EXPECT_EQ(UninstallRunTexts::bundleDeletionFailedMessage({"Editor", "Viewer"}),
              "Unable to remove the selected apps. Please try again.");
}

}  // namespace
}  // namespace vantorel::testing
