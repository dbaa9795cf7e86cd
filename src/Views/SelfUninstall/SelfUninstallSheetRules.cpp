/*
 * Maps step kinds, step states, move problems and hero icons to the symbols, colour names and
 * texts the sheet shows. It keeps no state: each step kind is looked up in one constant table
 * entry, while problems, states and icons go through switches whose last case is the return after
 * the switch. Texts pass through localized when they are asked for; symbols and colour names are
 * returned as they are.
 */
#include "SelfUninstallSheetRules.h"

#include <QMetaEnum>
#include <array>

#include "Utilities/Localization.h"

namespace vantorel::SelfUninstallView {

namespace {

struct KindEntry {
    const char* symbol;
    // Title and failure detail are untranslated texts, localized at each lookup, which lets the
    // tables be compile-time constants.
    const char* title;
    const char* failureDetail;
    // Decides whether a failed row offers the button for Login Items.
    bool listedInLoginItems;
};

// One entry per part, in the order of the part list.
constexpr std::array<KindEntry, 5> partEntries{{
    {"eye", "Deleted-app watcher", "Still in Login Items", true},
    {"key", "Admin helper", "Still in Login Items", true},
    {"filemenu.and.selection", "Finder right-click item", "Still in Finder\u2019s menu", false},
    {"bell", "Cleanup reminder", "Still scheduled", false},
    {"power", "Launch at login", "Still in Login Items", true},
}};
constexpr KindEntry dataEntry{"folder", "Settings and history", "Nothing moved", false};
constexpr KindEntry appEntry{"trash", "Move Brisklet to the Trash", "Not moved", false};

const KindEntry& entry(const StepKind& kind) {
    switch (kind.kind) {
    case StepKind::Kind::part:
        // The part's numeric value is the index, so a reordered or added part needs the same
        // change in the table. A value past the fifth entry throws std::out_of_range instead of
        // reading beyond the array.
        return partEntries.at(static_cast<std::size_t>(kind.part));
    case StepKind::Kind::data:
        return dataEntry;
    case StepKind::Kind::app:
        break;
    }
    return appEntry;
}

}  // namespace

std::string title(const StepKind& kind) {
    return localized(entry(kind).title);
}

std::string symbol(const StepKind& kind) {
    return entry(kind).symbol;
}

std::string failureDetail(const StepKind& kind) {
    return localized(entry(kind).failureDetail);
}

bool isListedInLoginItems(const StepKind& kind) {
    return entry(kind).listedInLoginItems;
}

std::string reason(SelfUninstallMoveProblem problem) {
    switch (problem) {
    case SelfUninstallMoveProblem::readOnlyVolume:
        return localized("Brisklet is running from a disk image.");
    case SelfUninstallMoveProblem::translocated:
        return localized("Brisklet is running from a temporary copy.");
    case SelfUninstallMoveProblem::notThisApp:
        return localized("Brisklet couldn\u2019t confirm this copy is its own.");
    case SelfUninstallMoveProblem::refusedByMacOS:
        break;
    }
    return localized("macOS didn\u2019t let Brisklet move itself.");
}

std::string failedDetail(const StepKind& kind, bool dataIsSplit) {
    // Split data replaces "Nothing moved", which would be untrue once some of it is in the Trash.
    // The flag has no effect on other kinds.
    if (kind.kind == StepKind::Kind::data && dataIsSplit) return localized("Some are in the Trash");
    return failureDetail(kind);
}

std::string failureTitle(const SelfUninstaller::Steps& failedSteps) {
    // One failure is named: a failed "Admin helper" gives "Couldn’t turn off Admin helper", the
    // trailing space being part of the localized text. Two or more failures share the general
    // title.
    if (failedSteps.size() == 1) {
        const auto& kind = failedSteps.front().kind;
        switch (kind.kind) {
        case StepKind::Kind::data:
            return localized("Couldn\u2019t move settings and history");
        case StepKind::Kind::part:
            return localized("Couldn\u2019t turn off ") + title(kind);
        case StepKind::Kind::app:
            break;
        }
    }
    return localized("Some parts are still on");
}

StatusMark statusMark(std::optional<StepState> state) {
    // No state and pending both give an empty mark. Working has no symbol or colour either, but it
    // does have a text for accessibility.
    if (!state) return {};
    switch (*state) {
    case StepState::working:
        return {"", "", localized("In progress")};
    case StepState::done:
        return {"checkmark", "statusSafeText", localized("Done")};
    case StepState::failed:
        return {"xmark", "statusDangerText", localized("Still on")};
    case StepState::skipped:
        return {"minus", "textTertiary", localized("Not done")};
    case StepState::pending:
        break;
    }
    return {};
}

bool isActive(std::optional<StepState> state) {
    // A failed step counts as active, while pending, skipped and a row without a state don't.
    // Comparing an empty optional with a value is false, so it needs no check.
    return state == StepState::working || state == StepState::done || state == StepState::failed;
}

std::string stateName(std::optional<StepState> state) {
    // Empty for a row without a state, which sets it apart from a step that is "pending".
    if (!state) return {};
    return QMetaEnum::fromType<StepState>().valueToKey(static_cast<int>(*state));
}

HeroPicture heroPicture(HeroIcon icon) {
    switch (icon) {
    case HeroIcon::app:
        // The application's own picture has no glyph or colours; the other three each name all of
        // them.
        return {"app", "", "", ""};
    case HeroIcon::done:
        return {"done", "checkmark", "statusSafeText", "statusSafeFill"};
    case HeroIcon::failed:
        return {"failed", "exclamationmark", "statusDangerText", "statusDangerFill"};
    case HeroIcon::warning:
        break;
    }
    return {"warning", "exclamationmark", "statusCheckText", "statusCheckFill"};
}

}  // namespace vantorel::SelfUninstallView
