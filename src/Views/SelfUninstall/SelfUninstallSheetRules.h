#pragma once

#include <optional>
#include <string>

#include "Services/SelfUninstall/SelfUninstallTypes.h"
#include "Services/SelfUninstall/State/SelfUninstaller.h"

// What the self-uninstall sheet shows for each step, refusal and status:
// fixed tables, without state. Every text is the localised one, keyed by its
// English text. Symbols are the interface's symbol names; colours are
// palette names.
namespace vantorel::SelfUninstallView {

using StepKind = SelfUninstaller::StepKind;
using StepState = SelfUninstaller::StepState;

std::string title(const StepKind& kind);
std::string symbol(const StepKind& kind);
// The detail of a failed step; the data step's depends on the run, see
// `failedDetail`.
std::string failureDetail(const StepKind& kind);
// The parts the user can switch off in the Login Items settings.
bool isListedInLoginItems(const StepKind& kind);
// Why the application could not move itself, as the user reads it.
std::string reason(SelfUninstallMoveProblem problem);

// The detail of a failed step in a run: a data move that left some items in
// the Trash says so.
std::string failedDetail(const StepKind& kind, bool dataIsSplit);
// The headline of the failure screen, from the failed steps.
std::string failureTitle(const SelfUninstaller::Steps& failedSteps);

// A row's status mark: nothing for a listed part or a pending step, a
// spinner while working (no symbol), else a symbol in a colour.
struct StatusMark {
    std::string symbol;
    std::string color;
    // What assistive technologies read as the row's value.
    std::string accessibility;
    bool operator==(const StatusMark&) const = default;
};
StatusMark statusMark(std::optional<StepState> state);
// A row reads as taking part in the run while it works or has ended.
bool isActive(std::optional<StepState> state);
// The state's name for the views ("" for none).
std::string stateName(std::optional<StepState> state);

// The picture at the start of the hero line.
enum class HeroIcon { app, done, failed, warning };
struct HeroPicture {
    std::string name;
    // Empty for the application's own icon.
    std::string symbol;
    std::string glyphColor;
    std::string fillColor;
};
HeroPicture heroPicture(HeroIcon icon);

}  // namespace vantorel::SelfUninstallView
