#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Utilities/ProcessRunner.h"

namespace vantorel {

// An error a file operation reported, as the platform names it: a domain, a
// code and the error's own text. Our Trash layer and listings report POSIX
// errors; the "cocoa" domain keeps the file manager's codes the failure
// rules were written for.
struct FileError {
    enum class Domain { posix, cocoa, other };

    Domain domain = Domain::posix;
    int code = 0;
    std::string description;
    // For a refused permission, the folder that refused it when it is not
    // the item's parent: a folder higher up without search permission, the
    // item itself (a folder that cannot be written), the Trash's own folders.
    std::string refusedBy;

    // A POSIX error with the system's text for `code` unless one is given.
    static FileError posix(int code, std::string description = {});
    static FileError other(std::string description);

    bool operator==(const FileError&) const = default;
};

// Why a removal did not succeed; every failure the user sees carries one.
enum class CleanFailureReason {
    needsFullDiskAccess,
    needsAdministrator,
    needsAdministratorAccount,
    inUse,
    systemProtected,
    safetySkipped,
    keptForOtherApp,
    xcodeLicenseNotAccepted,
    simulatorServiceNeedsRestart,
    simulatorToolsMissing,
    moveInFinder,
    permissionDenied,
    // The app's package manager ran and the app is still installed.
    stillInstalled,
    unknown,
};

inline constexpr CleanFailureReason allCleanFailureReasons[] = {
    CleanFailureReason::needsFullDiskAccess,
    CleanFailureReason::needsAdministrator,
    CleanFailureReason::needsAdministratorAccount,
    CleanFailureReason::inUse,
    CleanFailureReason::systemProtected,
    CleanFailureReason::safetySkipped,
    CleanFailureReason::keptForOtherApp,
    CleanFailureReason::xcodeLicenseNotAccepted,
    CleanFailureReason::simulatorServiceNeedsRestart,
    CleanFailureReason::simulatorToolsMissing,
    CleanFailureReason::moveInFinder,
    CleanFailureReason::permissionDenied,
    CleanFailureReason::stillInstalled,
    CleanFailureReason::unknown,
};

// The case name ("inUse"); parsing is exact, so "InUse" names no reason.
std::string_view rawValue(CleanFailureReason reason);
std::optional<CleanFailureReason> cleanFailureReasonFromRawValue(std::string_view raw);

// The failure card's sentence, localized when read.
std::string explanation(CleanFailureReason reason);
// The same sentence for the item at `path`: a refused permission names the
// folder that refused it: `refusedBy` when known, else the one the item
// would have been moved out of.
std::string explanation(CleanFailureReason reason, const std::string& path, const std::string& refusedBy = {});
// The symbol shown beside it (not localized).
std::string_view systemImage(CleanFailureReason reason);
bool showsRetry(CleanFailureReason reason);
// The retry button's title, localized when read.
std::string retryTitle(CleanFailureReason reason);
// Only a Full Disk Access failure offers "Open Settings" instead of a retry.
bool showsOpenSettings(CleanFailureReason reason);

// The reason for a file error; none when the file was already gone, which
// callers count as done rather than failed.
std::optional<CleanFailureReason> cleanFailureReasonFrom(const FileError& error);

// The deleter's entry point: a permission refusal while Full Disk Access is
// in fact granted is not about privacy, so it becomes `systemProtected` when
// file flags protect the item, `permissionDenied` when the file modes refused
// it (EACCES) and `unknown` otherwise (EPERM). The access question is asked
// only in that case, at most once.
std::optional<CleanFailureReason> resolvedCleanFailureReason(const FileError& error, const std::string& path,
                                                             const std::function<bool()>& fullDiskAccessGranted);

// The reason for a run of the simulator tool; no output means it could not
// be started at all.
CleanFailureReason cleanFailureReasonFromSimctl(const std::optional<ProcessRunner::Output>& output);

void to_json(nlohmann::json& json, CleanFailureReason reason);
void from_json(const nlohmann::json& json, CleanFailureReason& reason);

}  // namespace vantorel
