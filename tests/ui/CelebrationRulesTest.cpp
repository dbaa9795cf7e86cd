/*
 * Checks the rules that choose the celebration's header, footer action, failure card,
 * administrator panel and texts from plain values. Many tests hold a table of cases and loop over
 * it, printing the case name or its inputs so that a failing row can be recognised. Only the
 * failure builders are taken from the shared fixtures; no timeline, services or coroutine is
 * involved. User-facing texts are compared in full, so a change of wording in the rules must be
 * made here as well.
 */
#include <gtest/gtest.h>

#include "Views/Celebration/CelebrationRules.h"
#include "ui/CelebrationFixtures.h"

namespace vantorel {
namespace {

using namespace Celebration;
using fixtures::failure;
using fixtures::installLeftover;
using Reason = CleanFailureReason;

// Works on its own copy, so the item passed in stays unchanged. It exists because failure() has no
// parameter for the detail text.
CleanFailureItem withDetail(CleanFailureItem item, std::string detail) {
    item.detail = std::move(detail);
    return item;
}

TEST(CelebrationRules, HeaderKindFollowsTheOutcomeOnceTheCompletionHeaderIsShown) {
    struct Case {
        bool complete;
        bool headerShown;
        CleanOutcome outcome;
        bool administrator;
        HeaderKind expected;
    };
    // The first two rows each switch off one flag while the outcome is failed, so the figure
    // header there can only come from that flag. The administrator flag matters for a failed
    // outcome, where it picks administrator over failed, but a partial outcome keeps the figure
    // even with the flag set.
    const Case cases[] = {
        {false, true, CleanOutcome::failed, false, HeaderKind::figure},
        {true, false, CleanOutcome::failed, false, HeaderKind::figure},
        {true, true, CleanOutcome::cleaned, false, HeaderKind::figure},
        {true, true, CleanOutcome::partial, true, HeaderKind::figure},
        {true, true, CleanOutcome::failed, true, HeaderKind::administrator},
        {true, true, CleanOutcome::failed, false, HeaderKind::failed},
        {true, true, CleanOutcome::allSkippedForSafety, false, HeaderKind::skipped},
        {true, true, CleanOutcome::nothingRemoved, false, HeaderKind::nothingLeft},
    };
    // The inputs are printed as one run of digits, because these cases carry no name.
    for (const auto& c : cases)
        EXPECT_EQ(headerKind(c.complete, c.headerShown, c.outcome, c.administrator), c.expected)
            << c.complete << c.headerShown << static_cast<int>(c.outcome) << c.administrator;
}

TEST(CelebrationRules, HeaderGoesToTheTopOnlyWhenACardHasToBeListedUnderIt) {
    struct Case {
        const char* name;
        bool complete;
        int removed;
        Failures failures;
        bool expected;
    };
    // Several rows differ in a single input to show what tips the decision. One item in use gives
    // true when 2 items were removed, since the card stands beside a result, but false when none
    // were, since the header itself can tell a lone failure. A failure that needs an administrator
    // does not count by itself, yet together with another failure it moves the header up. A lone
    // skipped item also moves it up, unlike a lone item in use.
    const Case cases[] = {
        {"cleaning", false, 0, {failure("a", Reason::inUse), failure("b", Reason::inUse)}, false},
        {"all removed", true, 3, {}, false},
        {"nothing to remove", true, 0, {}, false},
        {"partial with another failure", true, 2, {failure("a", Reason::inUse)}, true},
        {"partial with only an administrator failure", true, 2, {failure("a", Reason::needsAdministrator)}, false},
        {"all skipped", true, 0, {failure("a", Reason::safetySkipped)}, true},
        {"none removed, one failure", true, 0, {failure("a", Reason::inUse)}, false},
        {"none removed, two failures",
         true,
         0,
         {failure("a", Reason::inUse), failure("b", Reason::needsFullDiskAccess)},
         true},
        {"none removed, administrator only", true, 0, {failure("a", Reason::needsAdministrator)}, false},
        {"none removed, administrator and one other",
         true,
         0,
         {failure("a", Reason::needsAdministrator), failure("b", Reason::inUse)},
         true},
    };
    for (const auto& c : cases) EXPECT_EQ(wantsHeaderAtTop(c.complete, c.removed, c.failures), c.expected) << c.name;
}

TEST(CelebrationRules, ConfettiNeedsACleanSweepOfTwoGibibytesWithMotion) {
    struct Case {
        bool armed;
        CleanOutcome outcome;
        std::int64_t bytes;
        bool reduceMotion;
        bool expected;
    };
    // The limit is inclusive and counted in binary units: 2 × 1024 × 1024 × 1024 is 2,147,483,648,
    // which passes, while one byte less does not. The last three rows stay far above it, so only
    // the unarmed state, the partial outcome or the reduced motion can turn confetti off.
    const Case cases[] = {
        {true, CleanOutcome::cleaned, 2'147'483'648, false, true},
        {true, CleanOutcome::cleaned, 2'147'483'647, false, false},
        {false, CleanOutcome::cleaned, 5'000'000'000, false, false},
        {true, CleanOutcome::partial, 5'000'000'000, false, false},
        {true, CleanOutcome::cleaned, 5'000'000'000, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(showsConfetti(c.armed, c.outcome, c.bytes, c.reduceMotion), c.expected) << c.bytes;
}

TEST(CelebrationRules, CountUpFillsTheFirstSecondsThenSettlesQuickly) {
    EXPECT_DOUBLE_EQ(countUpSeconds(0.5), 0.7);
    EXPECT_DOUBLE_EQ(countUpSeconds(0), 1.2);
    EXPECT_DOUBLE_EQ(countUpSeconds(1.2), 0.25);
    EXPECT_DOUBLE_EQ(countUpSeconds(40), 0.25);
}

TEST(CelebrationRules, FooterActionOnlyUnderTheFailedHeader) {
    struct Case {
        const char* name;
        HeaderKind kind;
        Failures others;
        FooterAction::Kind expected;
        std::string title;
    };
    // Shared by several rows and by the last check, which compares the item in the returned action
    // with it.
    const auto inUse = failure("a", Reason::inUse);
    // A lone failure gets an action that suits its reason, or none if the system protects it.
    // Several failures get one joint action or nothing: three in use give "Retry 3 items", but one
    // in use beside one that needs disk access gives none. The title does not follow from the kind
    // alone, as the administrator account row is a retry titled "Enter Password". The figure row
    // has two retryable items and still no action, so the header kind is decisive.
    const Case cases[] = {
        {"one in use", HeaderKind::failed, {inUse}, FooterAction::Kind::retry, "Retry"},
        {"one full disk access",
         HeaderKind::failed,
         {failure("a", Reason::needsFullDiskAccess)},
         FooterAction::Kind::openSettings,
         "Open Settings"},
        {"one protected", HeaderKind::failed, {failure("a", Reason::systemProtected)}, FooterAction::Kind::none, ""},
        {"one administrator account",
         HeaderKind::failed,
         {failure("a", Reason::needsAdministratorAccount)},
         FooterAction::Kind::retry,
         "Enter Password"},
        {"in use and full disk access",
         HeaderKind::failed,
         {inUse, failure("b", Reason::needsFullDiskAccess)},
         FooterAction::Kind::none,
         ""},
        {"three in use",
         HeaderKind::failed,
         {inUse, failure("b", Reason::inUse), failure("c", Reason::inUse)},
         FooterAction::Kind::retryAll,
         "Retry 3 items"},
        {"figure header", HeaderKind::figure, {inUse, failure("b", Reason::inUse)}, FooterAction::Kind::none, ""},
        {"skipped header", HeaderKind::skipped, {failure("a", Reason::safetySkipped)}, FooterAction::Kind::none, ""},
    };
    for (const auto& c : cases) {
        const auto action = footerAction(c.kind, c.others);
        EXPECT_EQ(action.kind, c.expected) << c.name;
        EXPECT_EQ(footerActionTitle(action), c.title) << c.name;
    }
    // The action carries the failure it was made for, so whoever runs it knows which item to
    // retry.
    EXPECT_EQ(footerAction(HeaderKind::failed, {inUse}).item, inUse);
}

TEST(CelebrationRules, OutcomeHeadersTellTheFailuresInTheirOwnWords) {
    struct Case {
        const char* name;
        HeaderKind kind;
        Failures others;
        // Ids of items whose retry has already failed, matched against the ids in others.
        IDSet retryFailed;
        std::string symbol, title, subtitle, note;
    };
    // With one failure the title names the item and the subtitle gives the reason, or the item's
    // own detail text when it has one. The retry note belongs to that single form: the two-failure
    // row also has "a" in retryFailed, yet expects no note. Skipped items are named when there is
    // one and counted when there are two.
    const Case cases[] = {
        {"one in use",
         HeaderKind::failed,
         {failure("a", Reason::inUse, "Slack")},
         {},
         "exclamationmark",
         "Couldn't remove Slack",
         "An app is still using this. Quit it and clean again.",
         ""},
        {"one in use, retried",
         HeaderKind::failed,
         {failure("a", Reason::inUse, "Slack")},
         {"a"},
         "exclamationmark",
         "Couldn't remove Slack",
         "An app is still using this. Quit it and clean again.",
         "Tried again, still couldn't remove it."},
        {"one left installed by its package manager, in its words",
         HeaderKind::failed,
         {withDetail(failure("a", Reason::stillInstalled, "Flat"),
                     "Flatpak finished, but Flat is still installed. Its data was kept.")},
         {},
         "exclamationmark",
         "Couldn't remove Flat",
         "Flatpak finished, but Flat is still installed. Its data was kept.",
         ""},
        {"two failures",
         HeaderKind::failed,
         {failure("a", Reason::inUse), failure("b", Reason::needsFullDiskAccess)},
         {"a"},
         "exclamationmark",
         "Nothing was cleaned",
         "2 items couldn't be removed",
         ""},
        {"one skipped",
         HeaderKind::skipped,
         {failure("a", Reason::safetySkipped, "Xcode cache")},
         {},
         "hand.raised",
         "Nothing was cleaned",
         "Brisklet kept Xcode cache to stay on the safe side.",
         ""},
        {"two skipped",
         HeaderKind::skipped,
         {failure("a", Reason::safetySkipped), failure("b", Reason::safetySkipped)},
         {},
         "hand.raised",
         "Nothing was cleaned",
         "Brisklet kept 2 items to stay on the safe side.",
         ""},
        {"already gone",
         HeaderKind::nothingLeft,
         {},
         {},
         "checkmark",
         "Nothing left to clean",
         "Everything you picked was already gone, so there was nothing to move.",
         ""},
    };
    for (const auto& c : cases) {
        const auto header = outcomeHeader(c.kind, c.others, c.retryFailed);
        // Stops the test here if there is no header, because the checks below dereference it.
        ASSERT_TRUE(header) << c.name;
        EXPECT_EQ(header->systemImage, c.symbol) << c.name;
        EXPECT_EQ(header->title, c.title) << c.name;
        EXPECT_EQ(header->subtitle, c.subtitle) << c.name;
        // A missing note is compared as an empty string, so rows without a note can leave the text
        // empty.
        EXPECT_EQ(header->note.value_or(""), c.note) << c.name;
    }
    // These two kinds have no outcome texts, so the result is empty and a caller must check it
    // before use.
    EXPECT_FALSE(outcomeHeader(HeaderKind::figure, {}, {}));
    EXPECT_FALSE(outcomeHeader(HeaderKind::administrator, {}, {}));
}

TEST(CelebrationRules, AdministratorPanelStandsInExactlyOnePlace) {
    struct Case {
        const char* name;
        bool complete, headerShown, anchored;
        HeaderKind kind;
        bool administrator;
        PanelPlace expected;
    };
    // Nothing is placed until cleaning is complete and the header is shown, even when
    // administrator failures exist. After that the administrator header takes the panel, an
    // anchored panel goes to the results, and otherwise it goes to the footer. The last row is the
    // footer row without administrator failures, which leaves no place at all.
    const Case cases[] = {
        {"nothing removed", true, true, false, HeaderKind::administrator, true, PanelPlace::header},
        {"anchored over a card", true, true, true, HeaderKind::figure, true, PanelPlace::results},
        {"beside the figure", true, true, false, HeaderKind::figure, true, PanelPlace::footer},
        {"before the header shows", true, false, false, HeaderKind::figure, true, PanelPlace::none},
        {"still cleaning", false, false, false, HeaderKind::figure, true, PanelPlace::none},
        {"no administrator failures", true, true, false, HeaderKind::figure, false, PanelPlace::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(administratorPanelPlace(c.complete, c.headerShown, c.anchored, c.kind, c.administrator), c.expected)
            << c.name;
}

TEST(CelebrationRules, FailureCardLeavesTheSingleFailureToTheHeader) {
    const Failures one{failure("a", Reason::inUse)};
    const Failures two{failure("a", Reason::inUse), failure("b", Reason::systemProtected)};
    // The failed header already names a lone failure, so listing it again would show it twice.
    // With two failures that header only gives a count, so the card lists both, in their given
    // order.
    EXPECT_TRUE(failureCardRows(HeaderKind::failed, one).empty());
    EXPECT_EQ(failureCardRows(HeaderKind::failed, two), two);
    // The figure header does not name the failure, so even a single one keeps its row.
    EXPECT_EQ(failureCardRows(HeaderKind::figure, one), one);
    EXPECT_EQ(failureCardRows(HeaderKind::skipped, one), one);
    // The card has its own heading only where the main header does not already report the
    // failures; the failed and skipped headers do.
    EXPECT_TRUE(failureCardShowsHeader(HeaderKind::figure));
    EXPECT_TRUE(failureCardShowsHeader(HeaderKind::administrator));
    EXPECT_FALSE(failureCardShowsHeader(HeaderKind::failed));
    EXPECT_FALSE(failureCardShowsHeader(HeaderKind::skipped));
}

TEST(CelebrationRules, FailureCardCountsItsRowsAndOffersRetryAllFromTwoRetryable) {
    // The count decides between "item" and "items".
    EXPECT_EQ(failureCardHeaderText(1), "1 item couldn't be cleaned");
    EXPECT_EQ(failureCardHeaderText(3), "3 items couldn't be cleaned");

    // Ten rows with one retryable item among them, so a rule that counted rows instead of
    // retryable items would fail here.
    Failures tenOneRetryable{failure("r", Reason::inUse)};
    for (int i = 0; i < 9; ++i) tenOneRetryable.push_back(failure("p" + std::to_string(i), Reason::systemProtected));
    EXPECT_EQ(retryableCount(tenOneRetryable), 1);
    EXPECT_FALSE(failureCardOffersRetryAll(tenOneRetryable));
    // An unknown reason counts as retryable, which brings the count from 1 to 2 and is enough for
    // the joint retry.
    tenOneRetryable.push_back(failure("r2", Reason::unknown));
    EXPECT_TRUE(failureCardOffersRetryAll(tenOneRetryable));
}

TEST(CelebrationRules, EveryReasonHasItsTileToneAndBadge) {
    struct Case {
        Reason reason;
        const char* tone;
        const char* badge;
    };
    // Tone and badge are separate: protected items are neutral but carry a badge, while the danger
    // rows have none. An empty badge here stands for no badge.
    const Case cases[] = {
        {Reason::needsFullDiskAccess, "neutral", ""},
        {Reason::needsAdministrator, "neutral", ""},
        {Reason::needsAdministratorAccount, "neutral", ""},
        {Reason::inUse, "danger", ""},
        {Reason::systemProtected, "neutral", "Protected"},
        {Reason::safetySkipped, "warning", "Skipped"},
        {Reason::keptForOtherApp, "warning", "Kept"},
        {Reason::xcodeLicenseNotAccepted, "danger", ""},
        {Reason::simulatorServiceNeedsRestart, "danger", ""},
        {Reason::simulatorToolsMissing, "danger", ""},
        {Reason::moveInFinder, "neutral", ""},
        {Reason::permissionDenied, "neutral", ""},
        {Reason::stillInstalled, "danger", ""},
        {Reason::unknown, "danger", ""},
    };
    // Ties the table to the full list of reasons, so adding a reason without a row stops the test.
    // Only the lengths are compared, so list each reason once.
    ASSERT_EQ(std::size(cases), std::size(allCleanFailureReasons));
    for (const auto& c : cases) {
        EXPECT_EQ(tileTone(c.reason), c.tone) << rawValue(c.reason);
        EXPECT_EQ(statusBadgeTitle(c.reason).value_or(""), c.badge) << rawValue(c.reason);
    }
}

TEST(CelebrationRules, AdministratorPanelTextsFollowTheItemsAndTheHelper) {
    using Status = AdministratorPanelTexts::Status;
    // The name also serves as the id, which puts the app under /Users/tester. Apps and leftovers
    // share the same reason here, and the leftover's path under the install data folder is what
    // sets it apart.
    const auto app = [](const char* name) { return failure(name, Reason::needsAdministrator, name); };
    const auto leftover = installLeftover("InstallAssistant.pkg", Reason::needsAdministrator);
    struct Case {
        const char* name;
        Failures items;
        // These describe the helper: enabled and unresponsive together mean it is on but silent,
        // and approval matters in the row where it is not yet enabled.
        bool enabled, unresponsive, approval;
        std::string namesLine, explanation, primary, trust;
        Status status;
        bool finder;
    };
    // Used for a single app only. Leftovers are spoken of as a group, so even one leftover file
    // takes the plural line.
    const std::string single = "Moved to the Trash, not deleted. Restore it anytime.";
    const std::string plural = "Moved to the Trash, not deleted. Restore them anytime.";
    // Up to three names are written out; with five, two are named and the other 5 − 2 = 3 become
    // "3 more". A lone app is named in the explanation, so its names line is empty. Leftovers join
    // the names line as one entry, and only when an app stands beside them. The helper's state
    // overrides the button title: the same app gives "Remove Zoom", "Try Again" or "Set up secure
    // removal". The Finder button is expected only for exactly one app.
    const Case cases[] = {
        {"one app, helper on",
         {app("Zoom")},
         true,
         false,
         false,
         "",
         "An administrator installed Zoom, so macOS needs your permission before it can move to the Trash.",
         "Remove Zoom",
         single,
         Status::secureRemovalOn,
         true},
        {"two apps",
         {app("A"), app("B")},
         true,
         false,
         false,
         "A and B",
         "An administrator installed them, so macOS needs your permission before they can move to the Trash.",
         "Remove 2 apps",
         plural,
         Status::secureRemovalOn,
         false},
        {"three apps",
         {app("A"), app("B"), app("C")},
         true,
         false,
         false,
         "A, B, and C",
         "An administrator installed them, so macOS needs your permission before they can move to the Trash.",
         "Remove 3 apps",
         plural,
         Status::secureRemovalOn,
         false},
        {"five apps",
         {app("A"), app("B"), app("C"), app("D"), app("E")},
         true,
         false,
         false,
         "A, B, and 3 more",
         "An administrator installed them, so macOS needs your permission before they can move to the Trash.",
         "Remove 5 apps",
         plural,
         Status::secureRemovalOn,
         false},
        {"leftovers only",
         {leftover, installLeftover("x", Reason::needsAdministrator)},
         true,
         false,
         false,
         "",
         "These files belong to macOS, so moving them to the Trash needs secure removal.",
         "Move to Trash",
         plural,
         Status::secureRemovalOn,
         false},
        {"app and leftovers",
         {app("Zoom"), leftover},
         true,
         false,
         false,
         "Zoom and Leftover macOS update files",
         "An administrator or macOS owns them, so macOS needs your permission before they can move to the Trash.",
         "Remove 2 items",
         plural,
         Status::secureRemovalOn,
         false},
        {"helper silent",
         {app("Zoom")},
         true,
         true,
         false,
         "",
         "An administrator installed Zoom, so macOS needs your permission before it can move to the Trash.",
         "Try Again",
         single,
         Status::notResponding,
         true},
        {"not set up",
         {app("Zoom")},
         false,
         false,
         false,
         "",
         "An administrator installed Zoom, so macOS needs your permission before it can move to the Trash.",
         "Set up secure removal",
         single,
         Status::none,
         true},
        {"approval pending",
         {leftover},
         false,
         false,
         true,
         "",
         "These files belong to macOS, so moving them to the Trash needs secure removal.",
         "Open System Settings",
         plural,
         Status::approvalHint,
         false},
    };
    for (const auto& c : cases) {
        const auto texts = administratorPanel(c.items, c.enabled, c.unresponsive, c.approval);
        EXPECT_EQ(texts.title, "macOS needs your permission") << c.name;
        // A missing names line is compared as an empty string, as the rows for one app and for
        // leftovers alone expect.
        EXPECT_EQ(texts.namesLine.value_or(""), c.namesLine) << c.name;
        EXPECT_EQ(texts.explanation, c.explanation) << c.name;
        EXPECT_EQ(texts.primaryTitle, c.primary) << c.name;
        EXPECT_EQ(texts.trustLine, c.trust) << c.name;
        EXPECT_EQ(texts.status, c.status) << c.name;
        EXPECT_EQ(texts.showsFinderButton, c.finder) << c.name;
    }
}

TEST(CelebrationRules, AdministratorPanelStatusLinesPointToTheWayOut) {
    const Failures apps{failure("a", Reason::needsAdministrator, "Zoom")};
    const Failures leftovers{installLeftover("x", Reason::needsAdministrator)};
    // The same silent helper gives two texts. An app can be moved in Finder instead, while
    // leftovers are only told to try later, in line with the Finder button they do not get.
    EXPECT_EQ(administratorPanel(apps, true, true, false).statusText,
              "Brisklet's secure removal helper isn't responding. Move the app to the Trash in Finder instead.");
    EXPECT_EQ(administratorPanel(leftovers, true, true, false).statusText,
              "Brisklet's secure removal helper isn't responding. Try again later.");
    EXPECT_EQ(administratorPanel(apps, true, false, false).statusText, "Secure removal is on");
    EXPECT_EQ(administratorPanel(apps, false, false, true).statusText,
              "In System Settings ▸ Login Items, switch Brisklet on under \"Background App Activity,\" then come "
              "back.");
    // With the helper off and no approval pending there is no status to tell, so the text is empty
    // and the panel's button offers the setup.
    EXPECT_EQ(administratorPanel(apps, false, false, false).statusText, "");
}

TEST(CelebrationRules, FigureHeaderTexts) {
    EXPECT_EQ(currentItemText(std::string("Chrome cache")), "Cleaning Chrome cache…");
    // Without a current item the name is dropped, but the ellipsis stays.
    EXPECT_EQ(currentItemText(std::nullopt), "Cleaning…");
    // Sizes in texts use decimal units, so 1,500,000,000 bytes read as 1.5 GB, unlike the confetti
    // limit, which is binary.
    EXPECT_EQ(totalSubtitle(1'500'000'000), "of 1.5 GB");
    // The cleaned bytes come first and the total second; each picks its own unit, here MB and GB.
    EXPECT_EQ(progressAccessibilityLabel(500'000'000, 1'500'000'000), "Cleaning, 500 MB of 1.5 GB");
    EXPECT_EQ(partialLine(3, 5), "3 of 5 items cleaned");
    EXPECT_EQ(supportCardSentence(50'000'000'000), "Over 50 GB cleaned up with Brisklet");
}

TEST(CelebrationRules, ProgressFractionStaysInsideTheBar) {
    // A total of zero must give 0 rather than a division by zero, whatever has been cleaned so
    // far.
    EXPECT_DOUBLE_EQ(progressFraction(0, 0), 0);
    EXPECT_DOUBLE_EQ(progressFraction(500, 0), 0);
    EXPECT_DOUBLE_EQ(progressFraction(250, 1000), 0.25);
    // More cleaned than expected would give 5000 / 1000 = 5, which is capped at 1 so the bar does
    // not overflow.
    EXPECT_DOUBLE_EQ(progressFraction(5000, 1000), 1);
}

}  // namespace
}  // namespace vantorel
