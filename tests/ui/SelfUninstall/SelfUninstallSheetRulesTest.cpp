/*
 * Checks the functions that turn step kinds, refusals and step states into the sheet's texts,
 * symbols and marks, without a store, model or run. Most tests walk a table of inputs and expected
 * wording, so a changed text has to be changed here too. The last one gathers the symbol names
 * these functions return and looks each up in the symbol catalog, which ties the rules to what can
 * be drawn.
 */
#include <gtest/gtest.h>

#include "Theme/SymbolCatalog.h"
#include "Views/SelfUninstall/SelfUninstallSheetRules.h"

namespace vantorel::SelfUninstallView {
namespace {

using Part = SelfUninstallPart;
using Step = SelfUninstaller::Step;

// The `loginItems` flag is true for the same three parts whose failure text mentions Login Items,
// so a part moved into or out of that list needs both columns changed.
TEST(SelfUninstallSheetRules, EveryStepHasItsSymbolTitleAndFailure) {
    struct Case {
        StepKind kind;
        const char* symbol;
        const char* title;
        const char* failure;
        bool loginItems;
    };
    const Case cases[] = {
        {StepKind::ofPart(Part::deletedAppsWatcher), "eye", "Deleted-app watcher", "Still in Login Items", true},
        {StepKind::ofPart(Part::adminHelper), "key", "Admin helper", "Still in Login Items", true},
        {StepKind::ofPart(Part::finderService), "filemenu.and.selection", "File manager menu item",
         "Still in the file manager\u2019s menu", false},
        {StepKind::ofPart(Part::cleanupReminder), "bell", "Cleanup reminder", "Still scheduled", false},
        {StepKind::ofPart(Part::loginItem), "power", "Launch at login", "Still in Login Items", true},
        {StepKind::data(), "folder", "Settings and history", "Nothing moved", false},
        {StepKind::app(), "trash", "Move Brisklet to the Trash", "Not moved", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(symbol(c.kind), c.symbol);
        EXPECT_EQ(title(c.kind), c.title);
        EXPECT_EQ(failureDetail(c.kind), c.failure);
        // With `false` the detail equals the plain failure text for each kind. With `true`,
        // checked after the loop, the data text changes to "Some are in the Trash" while the app's
        // stays "Not moved".
        EXPECT_EQ(failedDetail(c.kind, false), c.failure);
        EXPECT_EQ(isListedInLoginItems(c.kind), c.loginItems);
    }
    EXPECT_EQ(failedDetail(StepKind::data(), true), "Some are in the Trash");
    EXPECT_EQ(failedDetail(StepKind::app(), true), "Not moved");
}

TEST(SelfUninstallSheetRules, EveryRefusalReadsAsItsReason) {
    const std::pair<SelfUninstallMoveProblem, const char*> cases[] = {
        {SelfUninstallMoveProblem::readOnlyVolume, "Brisklet is running from a disk image."},
        {SelfUninstallMoveProblem::translocated, "Brisklet is running from a temporary copy."},
        {SelfUninstallMoveProblem::notThisApp, "Brisklet couldn\u2019t confirm this copy is its own."},
        {SelfUninstallMoveProblem::refusedByMacOS, "The system didn\u2019t let Brisklet move itself."},
    };
    for (const auto& [problem, text] : cases) EXPECT_EQ(reason(problem), text);
}

// A single failed part or a failed data move is named in the title. No failure, two failures, or a
// failed app move alone fall back to the general wording: admin helper plus data gives "Some parts
// are still on", not either name.
TEST(SelfUninstallSheetRules, TheFailureTitleNamesTheOneFailedStep) {
    const auto failed = [](StepKind kind) { return Step{kind, StepState::failed}; };
    const std::pair<SelfUninstaller::Steps, const char*> cases[] = {
        {{}, "Some parts are still on"},
        {{failed(StepKind::data())}, "Couldn\u2019t move settings and history"},
        {{failed(StepKind::app())}, "Some parts are still on"},
        {{failed(StepKind::ofPart(Part::finderService))}, "Couldn\u2019t turn off File manager menu item"},
        {{failed(StepKind::ofPart(Part::cleanupReminder))}, "Couldn\u2019t turn off Cleanup reminder"},
        {{failed(StepKind::ofPart(Part::adminHelper)), failed(StepKind::data())}, "Some parts are still on"},
    };
    for (const auto& [steps, text] : cases) EXPECT_EQ(failureTitle(steps), text);
}

// A missing state, as rows have on the confirm screen, reads like a pending one: no mark and
// inactive. Having a mark and being active are separate things: working is active without a
// symbol, skipped has a symbol but is inactive.
TEST(SelfUninstallSheetRules, EveryStateHasItsMarkAndSpokenValue) {
    struct Case {
        std::optional<StepState> state;
        StatusMark mark;
        bool active;
    };
    const Case cases[] = {
        {std::nullopt, {}, false},
        {StepState::pending, {}, false},
        {StepState::working, {"", "", "In progress"}, true},
        {StepState::done, {"checkmark", "statusSafeText", "Done"}, true},
        {StepState::failed, {"xmark", "statusDangerText", "Still on"}, true},
        {StepState::skipped, {"minus", "textTertiary", "Not done"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(stateName(c.state));
        EXPECT_EQ(statusMark(c.state), c.mark);
        EXPECT_EQ(isActive(c.state), c.active);
    }
}

TEST(SelfUninstallSheetRules, EverySymbolTheSheetDrawsHasAGlyph) {
    // Added by hand because none of the functions called below is asked for it.
    std::vector<std::string> names{"lock.fill"};
    // Goes through the shared list of parts, so a part added there is checked for a glyph without
    // touching this test.
    for (auto part : allSelfUninstallParts) names.push_back(symbol(StepKind::ofPart(part)));
    names.push_back(symbol(StepKind::data()));
    names.push_back(symbol(StepKind::app()));
    // Pending and working are left out because their marks have an empty symbol, which has no
    // glyph to look up.
    for (auto state : {StepState::done, StepState::failed, StepState::skipped})
        names.push_back(statusMark(state).symbol);
    for (auto icon : {HeroIcon::done, HeroIcon::failed, HeroIcon::warning}) names.push_back(heroPicture(icon).symbol);
    // Prints the name on failure, since the loop alone wouldn't tell which symbol has no
    // codepoint.
    for (const auto& name : names) EXPECT_TRUE(theme::SymbolCatalog::codepoint(name)) << name;
}

}  // namespace
}  // namespace vantorel::SelfUninstallView
