/*
 * Checks the wording, ordering and visibility rules of what a user sees around a cleanup: the size
 * line, the confirmation sheet before it, and the receipt and overlays after it. Candidates and
 * reports are built in memory by small helpers, so no test here deletes anything. For the sheet,
 * namedCandidate and ids build matching paths, DeletionConfirmation sorts the candidates into
 * sections, and layout flattens the result into short strings for comparison. For the receipt,
 * report fabricates a finished deletion and CleanupReceipt::forReport decides whether there is
 * anything to show.
 */
#include <gtest/gtest.h>

#include "Services/Cleaning/CleanupReceipt.h"
#include "Services/Cleaning/CompletionOverlays.h"
#include "Services/Cleaning/DeletionConfirmation.h"
#include "Services/Cleaning/RemovalSizeLine.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

// Units are decimal, so 1'200 * MB is expected to read as "1.2 GB". The 64-bit type matters
// because totals such as 5 * GB do not fit in 32 bits.
constexpr std::int64_t GB = 1'000'000'000;
constexpr std::int64_t MB = 1'000'000;

// Places each candidate under the same folder that ids uses. The two must stay in step, because
// the sheet recognises a permanent deletion by the path string and a mismatch would silently turn
// it into a Trash move.
DeletionCandidate namedCandidate(const std::string& name, std::int64_t bytes, SafetyLevel level,
                                 std::optional<std::string> subtitle = std::nullopt) {
    DeletionCandidate c;
    c.title = name;
    c.path = fs::path("/home/u/Library/Caches") / name;
    c.sizeBytes = bytes;
    c.safetyInfo = {level, "Headline", "Explanation of " + name, "", std::nullopt};
    c.subtitle = std::move(subtitle);
    return c;
}

// Turns short names into full path strings, the form in which the sheet is told what bypasses the
// Trash. For example, "sim1" becomes "/home/u/Library/Caches/sim1", equal to the path of
// namedCandidate("sim1", ...).
std::set<std::string> ids(std::initializer_list<std::string> names) {
    std::set<std::string> set;
    for (const auto& name : names) set.insert((fs::path("/home/u/Library/Caches") / name).string());
    return set;
}

// The sheet's list as short strings: "H:<header>", "N:<note>", "W:<note>",
// "C:<title>" or "C+:<title>" for a card with its explanation.
std::vector<std::string> layout(const DeletionConfirmation& sheet) {
    std::vector<std::string> out;
    for (const auto& item : sheet.items()) {
        switch (item.kind) {
        case DeletionConfirmation::Item::Kind::sectionHeader:
            out.push_back("H:" + item.text);
            break;
        case DeletionConfirmation::Item::Kind::note:
            out.push_back("N:" + item.text);
            break;
        case DeletionConfirmation::Item::Kind::warningNote:
            // Nine characters are enough to tell the notes apart: "This one " (with its trailing
            // space) is the singular, "These may" the plural. Rewording the start of a warning
            // therefore breaks the layout cases, while changes further in show up only where the
            // full text is compared.
            out.push_back("W:" + item.text.substr(0, 9));
            break;
        case DeletionConfirmation::Item::Kind::card:
            // The item holds an index into candidates(), not a copy, and it is read for cards
            // alone. The cast silences the signed index; a negative value would become a huge
            // subscript.
            out.push_back((item.showsExplanation ? "C+:" : "C:") +
                          sheet.candidates()[static_cast<std::size_t>(item.candidate)].title);
            break;
        }
    }
    return out;
}

}  // namespace

// ---- Size line -----------------------------------------------------------------

struct SizeLineCase {
    // An empty optional means that nothing takes this route, which is different from a route whose
    // total is zero bytes.
    std::optional<std::int64_t> toTrash;
    std::optional<std::int64_t> permanently;
    const char* expected;
};

// An absent total drops its half of the sentence, but a zero that is present is still spoken: no
// Trash total with 0 permanent bytes gives "Freeing 0 bytes". When both are absent the text falls
// back to "Moving 0 bytes to Trash", so the line is never blank.
TEST(RemovalSizeLine, SaysWhatMovesAndWhatIsFreedAndNothingAboutAnAbsentTotal) {
    const SizeLineCase cases[] = {
        {1'200 * MB, 300 * MB, "Moving 1.2 GB to Trash, freeing 300 MB"},
        {1'200 * MB, std::nullopt, "Moving 1.2 GB to Trash"},
        {std::nullopt, 300 * MB, "Freeing 300 MB"},
        {std::nullopt, std::nullopt, "Moving 0 bytes to Trash"},
        {0, std::nullopt, "Moving 0 bytes to Trash"},
        {std::nullopt, 0, "Freeing 0 bytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(RemovalSizeLine::text(c.toTrash, c.permanently), c.expected);
}

// The absent result for an empty list is what allows the size line to leave out that half.
// Otherwise the sizes are added up, here 5 + 7 + 0 = 12.
TEST(RemovalSizeLine, TotalOfAnEmptyListIsAbsentNotZero) {
    const std::vector<std::int64_t> none;
    const std::vector<std::int64_t> some{5, 7, 0};
    const auto size = [](std::int64_t bytes) { return bytes; };
    EXPECT_EQ(RemovalSizeLine::total(none, size), std::nullopt);
    EXPECT_EQ(RemovalSizeLine::total(some, size), 12);
    // The sum must stop at the largest 64-bit value. Plain addition of 1 would be signed overflow,
    // which is undefined behaviour in C++.
    const std::vector<std::int64_t> huge{std::numeric_limits<std::int64_t>::max(), 1};
    EXPECT_EQ(RemovalSizeLine::total(huge, size), std::numeric_limits<std::int64_t>::max());
}

// ---- Delete confirmation sheet ---------------------------------------------------

struct SheetCase {
    const char* name;
    std::vector<DeletionCandidate> candidates;
    // Full path strings from ids, not titles; candidates whose path is missing here go to the
    // Trash.
    std::set<std::string> permanent;
    const char* title;
    const char* confirm;
    const char* sizeLine;
    bool elevated;
    // Expected items from top to bottom in the shorthand that layout produces, so both the section
    // order and the order of cards within a section are checked.
    std::vector<std::string> layout;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of SheetCase. Without it, a failing case would be printed as raw bytes instead of by its name.
void PrintTo(const SheetCase& c, std::ostream* out) {
    *out << c.name;
}

// Carries no state of its own; each case builds a fresh sheet from its parameter.
class DeletionConfirmationLayout : public testing::TestWithParam<SheetCase> {};

TEST_P(DeletionConfirmationLayout, TitlesSectionsAndSizeLineFollowTheCandidates) {
    const auto& c = GetParam();
    DeletionConfirmation sheet(c.candidates, c.permanent);
    EXPECT_EQ(sheet.title(), c.title);
    EXPECT_EQ(sheet.confirmTitle(), c.confirm);
    EXPECT_EQ(sheet.sizeLine(), c.sizeLine);
    EXPECT_EQ(sheet.showsElevatedRiskLayout(), c.elevated);
    // The elevated layout needs 20 more units of height than the ordinary one.
    EXPECT_EQ(sheet.layoutMinimumHeight(), c.elevated ? 520 : 500);
    EXPECT_EQ(layout(sheet), c.layout);
}

// Without an unknown item the order is permanent, check first, safe, with the largest first in
// each. In WithSimulators a and b add up to 2 GB for the Trash, sim1 and sim2 to 5 GB freed. An
// unknown item switches the sheet to the elevated layout, whose button says "Continue" and which
// merges the remaining Trash items under "Also in this cleanup". A permanent unknown item still
// causes that switch, but is listed with the permanent ones and without its explanation. The final
// lambda's names must be unique and alphanumeric, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeletionConfirmationLayout,
    testing::Values(
        SheetCase{"SafeAndCheckFirst",
                  {namedCandidate("a", 100 * MB, SafetyLevel::safe), namedCandidate("b", 300 * MB, SafetyLevel::medium),
                   namedCandidate("c", 200 * MB, SafetyLevel::safe)},
                  {},
                  "Move selected items to Trash?",
                  "Move 3 to Trash",
                  "Moving 600 MB to Trash",
                  false,
                  {"H:Check First", "W:This one ", "C:b", "H:Safe to Clean", "C:c", "C:a"}},
        SheetCase{"TwoCheckFirstTakeThePluralNote",
                  {namedCandidate("a", 1 * MB, SafetyLevel::medium), namedCandidate("b", 2 * MB, SafetyLevel::medium)},
                  {},
                  "Move selected items to Trash?",
                  "Move 2 to Trash",
                  "Moving 3 MB to Trash",
                  false,
                  {"H:Check First", "W:These may", "C:b", "C:a"}},
        SheetCase{"WithSimulators",
                  {namedCandidate("a", GB, SafetyLevel::safe), namedCandidate("sim1", 2 * GB, SafetyLevel::safe),
                   namedCandidate("b", GB, SafetyLevel::medium), namedCandidate("sim2", 3 * GB, SafetyLevel::safe)},
                  ids({"sim1", "sim2"}),
                  "Clean selected items?",
                  "Clean 4 Items",
                  "Moving 2 GB to Trash, freeing 5 GB",
                  false,
                  {"H:Deleted permanently", "W:Xcode del", "C:sim2", "C:sim1", "H:Check First", "W:This one ", "C:b",
                   "H:Safe to Clean", "C:a"}},
        SheetCase{
            "SimulatorsOnly",
            {namedCandidate("sim1", 2 * GB, SafetyLevel::safe), namedCandidate("sim2", 3 * GB, SafetyLevel::safe)},
            ids({"sim1", "sim2"}),
            "Delete selected items permanently?",
            "Delete 2 Permanently",
            "Freeing 5 GB",
            false,
            {"H:Deleted permanently", "W:Xcode del", "C:sim2", "C:sim1"}},
        SheetCase{"OneNotSureAmongSafe",
                  {namedCandidate("a", 1 * MB, SafetyLevel::safe), namedCandidate("x", 5 * MB, SafetyLevel::unknown),
                   namedCandidate("b", 3 * MB, SafetyLevel::medium)},
                  {},
                  "Move selected items to Trash?",
                  "Continue",
                  "Moving 9 MB to Trash",
                  true,
                  {"H:Not Sure",
                   "N:Brisklet couldn't work out what these folders are. Only continue if you know what they hold.",
                   "C+:x", "H:Also in this cleanup", "C:b", "C:a"}},
        SheetCase{"PermanentNotSureIsListedWithoutExplanation",
                  {namedCandidate("sim", 2 * MB, SafetyLevel::unknown), namedCandidate("a", 1 * MB, SafetyLevel::safe)},
                  ids({"sim"}),
                  "Clean selected items?",
                  "Continue",
                  "Moving 1 MB to Trash, freeing 2 MB",
                  true,
                  {"H:Deleted permanently", "W:Xcode del", "C:sim", "H:Also in this cleanup", "C:a"}},
        SheetCase{"NoCandidates",
                  {},
                  {},
                  "Move selected items to Trash?",
                  "Move 0 to Trash",
                  "Moving 0 bytes to Trash",
                  false,
                  {}}),
    [](const testing::TestParamInfo<SheetCase>& info) { return std::string(info.param.name); });

// Sorting by size has to be stable: the three items of 5 bytes keep their input order behind the
// one of 9.
TEST(DeletionConfirmation, EqualSizesKeepTheStoresOrderAndLargerComeFirst) {
    DeletionConfirmation sheet(
        {namedCandidate("first", 5, SafetyLevel::safe), namedCandidate("big", 9, SafetyLevel::safe),
         namedCandidate("second", 5, SafetyLevel::safe), namedCandidate("third", 5, SafetyLevel::safe)},
        {});
    EXPECT_EQ(layout(sheet), (std::vector<std::string>{"H:Safe to Clean", "C:big", "C:first", "C:second", "C:third"}));
    // These are indices in input order, not display order: "big" is index 1 here although its card
    // is shown first. Code that pairs indices with cards must not assume that the two orders
    // agree.
    EXPECT_EQ(sheet.trashCandidates(), (std::vector<int>{0, 1, 2, 3}));
}

TEST(DeletionConfirmation, TextsOfTheThreeDestinationsAndTheNotes) {
    DeletionConfirmation trashOnly({namedCandidate("a", 1, SafetyLevel::safe)}, {});
    EXPECT_EQ(trashOnly.message(), "Brisklet moves these to Trash. You can put anything back if you change your mind.");
    DeletionConfirmation permanentOnly({namedCandidate("s", 1, SafetyLevel::safe)}, ids({"s"}));
    EXPECT_EQ(permanentOnly.message(), "None of these go to the Trash. Once they're deleted, you can't put them back.");
    // Absent rather than zero when everything is permanent, in line with the SimulatorsOnly case,
    // whose size line speaks just of freed bytes.
    EXPECT_EQ(permanentOnly.trashBytes(), std::nullopt);
    // The argument is the number of items under the heading and selects singular or plural. The
    // whole sentence is compared here because layout keeps only its first nine characters.
    EXPECT_EQ(DeletionConfirmation::checkFirstNote(1),
              "This one may hold something you'd miss. If you're not sure about it, cancel and untick it.");
    EXPECT_EQ(DeletionConfirmation::checkFirstNote(2),
              "These may hold something you'd miss. If you're not sure about one, cancel and untick it.");
}

// Labels are looked up by candidate index. The fallback keeps the full last component, dots
// included, so "com.example.app" must not lose its ending as if that were a file extension.
TEST(DeletionConfirmation, LocationIsTheSubtitleOrElseTheLastPathComponent) {
    DeletionConfirmation sheet({namedCandidate("com.example.app", 1, SafetyLevel::safe),
                                namedCandidate("b", 1, SafetyLevel::safe, std::string("~/Library/Caches/b"))},
                               {});
    EXPECT_EQ(sheet.locationLabel(0), "com.example.app");
    EXPECT_EQ(sheet.locationLabel(1), "~/Library/Caches/b");
}

// ---- Receipt --------------------------------------------------------------------

namespace {

// Byte totals are passed separately from the item counts, and each item is given size 1. A test
// can thus tell whether a receipt uses the report's totals or adds up the items: 3 moved items
// with 3 GB would otherwise come out as 3 bytes.
DeletionReport report(int moved, int direct, std::int64_t movedBytes, std::int64_t directBytes, int failed = 0,
                      std::vector<bool> skipsVisible = {}) {
    DeletionReport r;
    // The id is the same for all reports made here, so differing receipt ids cannot come from it.
    r.id = "report";
    r.bytesMovedToTrash = movedBytes;
    r.bytesRemovedDirectly = directBytes;
    // The last argument marks the item as moved to the Trash; the direct removals below pass
    // false.
    for (int i = 0; i < moved; ++i) r.deletedItems.push_back(DeletedItem::make("/m" + std::to_string(i), 1, {}, true));
    for (int i = 0; i < direct; ++i)
        r.deletedItems.push_back(DeletedItem::make("/d" + std::to_string(i), 1, {}, false));
    for (int i = 0; i < failed; ++i)
        r.failedItems.push_back(FailedDeletionItem::make("/f" + std::to_string(i), std::nullopt,
                                                         CleanFailureReason::unknown, 1,
                                                         DeletionRoute::userSelected(false, false)));
    // One skipped item per flag, all with the same path, so repeated paths still count separately.
    for (bool visible : skipsVisible)
        r.skippedItems.push_back(SkippedDeletionItem::make("/s", std::nullopt, "reason", visible,
                                                           DeletionRoute::userSelected(false, false)));
    return r;
}

}  // namespace

// One direct removal joins three Trash moves, yet movedCount stays 3 and the removal appears only
// as removedBytes. Of the skips {true, false, true}, the two visible ones are counted.
TEST(CleanupReceipt, CountsOnlyTrashMovesAndVisibleSkips) {
    auto receipt = CleanupReceipt::forReport(report(3, 1, 3 * GB, 40 * MB, 2, {true, false, true}), {});
    // ASSERT rather than EXPECT, because the lines below dereference the optional and must not run
    // when it is empty.
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->movedCount, 3);
    EXPECT_EQ(receipt->movedBytes, 3 * GB);
    EXPECT_EQ(receipt->removedBytes, 40 * MB);
    EXPECT_EQ(receipt->failedCount, 2);
    EXPECT_EQ(receipt->skippedCount, 2);
    EXPECT_FALSE(receipt->id.empty());
    // Two receipts must differ in id even when their reports share one, so a new receipt is not
    // mistaken for the previous one.
    EXPECT_NE(receipt->id, CleanupReceipt::forReport(report(1, 0, 1, 0), {})->id);
}

// The cases with a context reuse a report that does yield a receipt under the default context, so
// the one field set in each is what suppresses it.
TEST(CleanupReceipt, NoneWhileSomethingElseTellsTheResult) {
    struct Case {
        const char* name;
        std::optional<DeletionReport> report;
        CleanupReceipt::Context context;
    };
    // The onboarding case passes 0 bytes on purpose: the presence of a value counts, not its
    // amount, so a test for "greater than zero" would break it.
    const Case cases[] = {
        {"no report", std::nullopt, {}},
        {"every item failed", report(0, 0, 0, 0, 3), {}},
        {"behind onboarding", report(1, 0, 1, 0), {.isLifecycleActive = false}},
        {"confirmed cleanup summary", report(1, 0, 1, 0), {.hasManualDeletionSession = true}},
        {"safe cleanup celebration", report(1, 0, 1, 0), {.hasInteractiveSafeCleanupSession = true}},
        {"onboarding celebration", report(1, 0, 1, 0), {.onboardingCelebrationMovedToTrashBytes = 0}},
    };
    // Streams the case name, since a failure inside the loop would otherwise not say which entry
    // caused it.
    for (const auto& c : cases) EXPECT_FALSE(CleanupReceipt::forReport(c.report, c.context)) << c.name;
}

TEST(CleanupReceipt, LinesLeaveOutAbsentAndZeroFigures) {
    using Kind = CleanupReceipt::Line::Kind;
    // Reduces lines to their kinds, for checks where the order matters and the wording does not.
    const auto kinds = [](const CleanupReceipt& receipt) {
        std::vector<Kind> out;
        for (const auto& line : receipt.lines()) out.push_back(line.kind);
        return out;
    };
    // With a moved count of 0 both Trash lines disappear, even though 5 GB is given as the moved
    // bytes. The rest keep the order removed, failed, skipped.
    EXPECT_EQ(CleanupReceipt(0, 5 * GB, 2 * MB, 1, 1).lines(),
              (std::vector<CleanupReceipt::Line>{{Kind::removed, "2 MB removed directly"},
                                                 {Kind::failed, "1 item could not be moved"},
                                                 {Kind::skipped, "1 skipped"}}));
    EXPECT_EQ(CleanupReceipt(3, std::nullopt).lines(),
              (std::vector<CleanupReceipt::Line>{{Kind::movedCount, "3 items moved to Trash"}}));
    // Moved bytes of zero are still shown when an item was moved; only an absent value drops that
    // line, as in the check above, where the count stands alone.
    EXPECT_EQ(CleanupReceipt(1, 0).lines().front(), (CleanupReceipt::Line{Kind::movedBytes, "0 bytes moved to Trash"}));
    // One of a kind reads as one.
    EXPECT_EQ(CleanupReceipt(1, std::nullopt, 0, 2).lines(),
              (std::vector<CleanupReceipt::Line>{{Kind::movedCount, "1 item moved to Trash"},
                                                 {Kind::failed, "2 items could not be moved"}}));
    // The bytes line comes before the count line.
    EXPECT_EQ(kinds(CleanupReceipt(2, GB, 0, 0, 0)), (std::vector<Kind>{Kind::movedBytes, Kind::movedCount}));
    EXPECT_TRUE(CleanupReceipt(0, std::nullopt).lines().empty());
}

// ---- Completion overlays ---------------------------------------------------------

TEST(CompletionOverlays, BadgeShowsOnlyForRemovalsNoSessionFollows) {
    using CompletionOverlays::Inputs;
    // The badge needs a deletion in progress and no manual cleaning at the same time; the default
    // inputs show nothing.
    EXPECT_TRUE(CompletionOverlays::showsRemovalBadge({.isDeleting = true}));
    EXPECT_FALSE(CompletionOverlays::showsRemovalBadge({.isDeleting = true, .isManualCleaningInProgress = true}));
    EXPECT_FALSE(CompletionOverlays::showsRemovalBadge({}));
    EXPECT_EQ(CompletionOverlays::removalBadgeTitle(), "Removing items…");
}

// The number in each entry is the stacking position: onboarding at 100 outranks the two session
// layers at 90, and both can be present together. C++20 wants designated initializers in
// declaration order, so reordering the fields of Inputs breaks these calls.
TEST(CompletionOverlays, LayersAndTheirStackingOrder) {
    using CompletionOverlays::Layer;
    using Entries = std::vector<CompletionOverlays::LayerEntry>;
    EXPECT_EQ(CompletionOverlays::layers({}), Entries{});
    EXPECT_EQ(CompletionOverlays::layers({.hasManualDeletionSession = true}), (Entries{{Layer::cleanupSummary, 90}}));
    EXPECT_EQ(CompletionOverlays::layers(
                  {.hasInteractiveSafeCleanupSession = true, .onboardingCelebrationMovedToTrashBytes = 12}),
              (Entries{{Layer::safeCleanupCelebration, 90}, {Layer::onboardingCelebration, 100}}));
    // Behind onboarding nothing draws, whatever sessions exist.
    EXPECT_EQ(CompletionOverlays::layers({.hasInteractiveSafeCleanupSession = true,
                                          .hasManualDeletionSession = true,
                                          .onboardingCelebrationMovedToTrashBytes = 1,
                                          .isLifecycleActive = false}),
              Entries{});
}

// Reduced motion sets every delay to zero instead of merely shortening it, so dismissal happens at
// once. The change animation must follow the same switch, 350 or 0, to stay in step with the
// dismissal.
TEST(CompletionOverlays, DismissalWaitsAndAnimatesUnlessMotionIsReduced) {
    EXPECT_EQ(CompletionOverlays::sessionDismissTiming(false), (CompletionOverlays::DismissTiming{350, 350, 600}));
    EXPECT_EQ(CompletionOverlays::sessionDismissTiming(true), (CompletionOverlays::DismissTiming{0, 0, 0}));
    EXPECT_EQ(CompletionOverlays::sessionChangeAnimationMilliseconds(false), 350);
    EXPECT_EQ(CompletionOverlays::sessionChangeAnimationMilliseconds(true), 0);
}
