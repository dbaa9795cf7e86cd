#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vantorel {

// The application's background parts, in the order in which they are read
// and turned off.
enum class SelfUninstallPart { deletedAppsWatcher, adminHelper, finderService, cleanupReminder, loginItem };

inline constexpr std::array<SelfUninstallPart, 5> allSelfUninstallParts{
    SelfUninstallPart::deletedAppsWatcher, SelfUninstallPart::adminHelper, SelfUninstallPart::finderService,
    SelfUninstallPart::cleanupReminder, SelfUninstallPart::loginItem};

// The part's stored name ("deletedAppsWatcher", ...).
std::string_view rawValue(SelfUninstallPart part);

// Why the application could not move itself.
enum class SelfUninstallMoveProblem { readOnlyVolume, translocated, notThisApp, refusedByMacOS };

namespace SelfUninstallPolicy {

// Why the bundle may not be moved. `notMovable`: it is this application,
// but it or its folder cannot be written, or its volume has no usable
// Trash, so a move would be refused after the data had gone.
enum class Refusal { missing, notAnApp, notThisApp, translocated, readOnlyVolume, alreadyInTrash, notMovable };

}  // namespace SelfUninstallPolicy

// The outcome of moving settings and history to the Trash.
enum class SelfUninstallDataMove {
    moved,
    // Nothing was moved: another copy of the application still uses the data.
    keptForOtherCopy,
    // Nothing of the move is left in the Trash.
    failed,
    // Some items stayed in the Trash and could not be put back.
    failedPartly,
};

// The outcome of moving the bundle to the Trash.
struct SelfUninstallAppMove {
    enum class Kind { refused, moved, failed };
    Kind kind = Kind::failed;
    // Meaningful only for `refused`.
    SelfUninstallPolicy::Refusal refusal = SelfUninstallPolicy::Refusal::notThisApp;

    static SelfUninstallAppMove moved() { return {Kind::moved, SelfUninstallPolicy::Refusal::notThisApp}; }
    static SelfUninstallAppMove failed() { return {Kind::failed, SelfUninstallPolicy::Refusal::notThisApp}; }
    static SelfUninstallAppMove refused(SelfUninstallPolicy::Refusal why) { return {Kind::refused, why}; }

    friend bool operator==(const SelfUninstallAppMove& a, const SelfUninstallAppMove& b) {
        return a.kind == b.kind && (a.kind != Kind::refused || a.refusal == b.refusal);
    }
};

}  // namespace vantorel
