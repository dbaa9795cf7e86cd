/*
 * Maps failures to a fixed set of reasons, and each reason to what the user reads. File errors are
 * judged by domain and code first, and by their text only when the code is not listed; simulator
 * tool output is judged by whether it ran, whether it timed out and what its error text says. For
 * file errors an empty result means the item is already gone, not that the cause is unknown.
 * resolvedCleanFailureReason refines the first reading once Full Disk Access is granted. Two
 * constant tables hold the sentences and the raw texts, so a new reason needs a row in both.
 */
#include "Services/Deletion/Report/CleanFailureReason.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "Models/RawValues.h"
#include "Services/Deletion/Report/FileProtection.h"
#include "Platform/AsciiCase.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel {
namespace {

using Reason = CleanFailureReason;

// The views point at string literals, which live as long as the program, so systemImage can hand
// one out without a copy.
struct ReasonRow {
    Reason reason;
    std::string_view explanation;
    std::string_view systemImage;
    bool showsRetry;
    std::string_view retryTitle;
};

// The size must equal the number of rows. A larger size would still compile and add blank rows at
// the end, where row looks for its fallback.
constexpr std::array<ReasonRow, 14> reasonRows{{
    {Reason::needsFullDiskAccess, "Brisklet needs Full Disk Access to remove this.", "lock.fill", false, "Retry"},
    {Reason::needsAdministrator,
     "This app was installed by an administrator, so macOS won't let it be moved on its own. Set up secure "
     "removal once and Brisklet can finish it.",
     "lock.fill", true, "Set Up Secure Removal"},
    {Reason::needsAdministratorAccount,
     "An administrator installed this, so removing it takes an administrator's name and password.",
     "person.badge.key.fill", true, "Enter Password"},
    {Reason::inUse, "An app is still using this. Quit it and clean again.", "app.badge.fill", true, "Retry"},
    {Reason::systemProtected, "macOS protects this one and won't let it be removed.", "lock.shield.fill", false,
     "Retry"},
    {Reason::safetySkipped, "Brisklet left this one alone to stay on the safe side.", "hand.raised.fill", false,
     "Retry"},
    {Reason::keptForOtherApp, "Another app you still have installed uses this too, so Brisklet kept it.",
     "square.on.square", false, "Retry"},
    {Reason::xcodeLicenseNotAccepted, "Open Xcode once to accept its license, then try again.", "hammer.fill", true,
     "Retry"},
    {Reason::simulatorServiceNeedsRestart,
     "Apple's simulator service is out of date. Restart your Mac, then clean again.", "arrow.clockwise.circle.fill",
     false, "Retry"},
    {Reason::simulatorToolsMissing,
     "Apple's simulator tools aren't working on this Mac, so Brisklet can't remove simulators. Reinstalling "
     "Xcode fixes this.",
     "hammer.fill", false, "Retry"},
    {Reason::moveInFinder,
     "macOS won't let Brisklet move this app from where it is. Drag it to the Trash in Finder, then retry to "
     "remove what it left behind.",
     "externaldrive.fill", true, "Retry"},
    {Reason::permissionDenied,
     "You don't have permission to change the folder this is in, so Brisklet couldn't move it.", "lock.fill", true,
     "Retry"},
    {Reason::stillInstalled, "Its package manager didn't remove it, so it stays installed with its data.",
     "exclamationmark.circle.fill", false, "Retry"},
    {Reason::unknown, "This one couldn't be removed. Try again.", "exclamationmark.circle.fill", true, "Retry"},
}};

// rawValue, the parser and both JSON functions share this table, so changing a text here changes
// what each of them writes or accepts.
constexpr RawValueTable<Reason, 14> rawTable{{{
    {Reason::needsFullDiskAccess, "needsFullDiskAccess"},
    {Reason::needsAdministrator, "needsAdministrator"},
    {Reason::needsAdministratorAccount, "needsAdministratorAccount"},
    {Reason::inUse, "inUse"},
    {Reason::systemProtected, "systemProtected"},
    {Reason::safetySkipped, "safetySkipped"},
    {Reason::keptForOtherApp, "keptForOtherApp"},
    {Reason::xcodeLicenseNotAccepted, "xcodeLicenseNotAccepted"},
    {Reason::simulatorServiceNeedsRestart, "simulatorServiceNeedsRestart"},
    {Reason::simulatorToolsMissing, "simulatorToolsMissing"},
    {Reason::moveInFinder, "moveInFinder"},
    {Reason::permissionDenied, "permissionDenied"},
    {Reason::stillInstalled, "stillInstalled"},
    {Reason::unknown, "unknown"},
}}};

const ReasonRow& row(Reason reason) {
    for (const auto& candidate : reasonRows)
        if (candidate.reason == reason) return candidate;
    // A reason without a row borrows the last one, so the unknown row must stay at the end of the
    // table.
    return reasonRows.back();
}

// Error codes and what they mean; a code missing from its domain's table
// is judged by the error's text.
struct CodeRow {
    int code;
    std::optional<Reason> reason;  // none: the item is already gone
};

// The permission codes start out as needsFullDiskAccess, a first reading that
// resolvedCleanFailureReason replaces when that access is already granted.
constexpr CodeRow cocoaCodes[] = {
    {4, std::nullopt},                   // no such file
    {260, std::nullopt},                 // read: no such file
    {257, Reason::needsFullDiskAccess},  // read: no permission
    {513, Reason::needsFullDiskAccess},  // write: no permission
    {255, Reason::inUse},                // file locking
    {642, Reason::systemProtected},      // write: read-only volume
};

constexpr CodeRow posixCodes[] = {
    {ENOENT, std::nullopt},
    {EPERM, Reason::needsFullDiskAccess},
    {EACCES, Reason::needsFullDiskAccess},
    {EBUSY, Reason::inUse},
    {EROFS, Reason::systemProtected},
    // A link on the way to the item: the mover would not follow it.
    {ELOOP, Reason::safetySkipped},
};

// The file modes refused the operation (as opposed to an operation not
// permitted at all): the folder the item lies in does not let this user
// change it.
bool isRefusedPermission(const FileError& error) {
    // EPERM is left out although posixCodes reads it like EACCES. With Full Disk Access granted it
    // therefore ends as systemProtected or unknown, never as permissionDenied.
    return (error.domain == FileError::Domain::posix && error.code == EACCES) ||
           (error.domain == FileError::Domain::cocoa && (error.code == 257 || error.code == 513));
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    // Blank text has to leave here: substr throws when its start is npos.
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

bool mentionsXcodeLicense(const std::string& lowered) {
    return contains(lowered, "xcode license") || contains(lowered, "xcodebuild -license");
}

// The launcher refused the run (rather than simctl failing): a non-zero
// exit whose error text starts with xcrun's own prefix or is about the
// developer-tools licence.
bool xcrunRefused(const ProcessRunner::Output& output) {
    if (output.timedOut || output.status == 0) return false;
    const std::string text = lowercased(trimmed(output.stderrText()));
    // rfind from position 0 matches only at the very start, so the prefix deeper in the text does
    // not count. Trimming first keeps leading blank lines from hiding it.
    return text.rfind("xcrun: error:", 0) == 0 || mentionsXcodeLicense(text);
}

}  // namespace

FileError FileError::posix(int code, std::string description) {
    // The description is never left to chance for a POSIX code: an empty one becomes the system's
    // text for that code, which the text search can then read.
    if (description.empty()) description = std::strerror(code);
    return FileError{Domain::posix, code, std::move(description), {}};
}

FileError FileError::other(std::string description) {
    return FileError{Domain::other, 0, std::move(description), {}};
}

std::string_view rawValue(CleanFailureReason reason) {
    return rawTable.text(reason);
}

std::optional<CleanFailureReason> cleanFailureReasonFromRawValue(std::string_view raw) {
    return rawTable.parse(raw);
}

std::string explanation(CleanFailureReason reason) {
    return localized(row(reason).explanation);
}

std::string explanation(CleanFailureReason reason, const std::string& path, const std::string& refusedBy) {
    // A trailing slash survives normalization and would make parent_path answer the item itself:
    // "/Applications/Foo.app/" would give "/Applications/Foo.app". With the slash removed the
    // folder is "/Applications". The size check keeps "/" whole.
    std::string item = std::filesystem::path(path).lexically_normal().string();
    while (item.size() > 1 && item.back() == '/') item.pop_back();
    // A known refusing folder goes before the parent, since the refusal may have come from
    // somewhere other than the folder the item lies in.
    if (reason == Reason::permissionDenied && !refusedBy.empty())
        return formatLocalized("You don't have permission to change the folder “%@”, so Brisklet couldn't move this.",
                               {refusedBy});
    const auto folder = std::filesystem::path(item).parent_path();
    // A bare name such as "Foo.app" has no parent to name, so it gets the general sentence.
    if (reason != Reason::permissionDenied || folder.empty()) return explanation(reason);
    return formatLocalized(
        "You don't have permission to change the folder “%@”, so Brisklet couldn't move this "
        "out of it.",
        {folder.string()});
}
std::string_view systemImage(CleanFailureReason reason) {
    return row(reason).systemImage;
}
bool showsRetry(CleanFailureReason reason) {
    return row(reason).showsRetry;
}
// Reasons whose showsRetry is false still have a title, so callers must ask showsRetry before
// offering it.
std::string retryTitle(CleanFailureReason reason) {
    return localized(row(reason).retryTitle);
}
bool showsOpenSettings(CleanFailureReason reason) {
    return reason == Reason::needsFullDiskAccess;
}

std::optional<CleanFailureReason> cleanFailureReasonFrom(const FileError& error) {
    // The two optional layers mean different things: an empty outer one says the code is not in
    // the table, an empty inner one that the code is listed and the item is gone.
    auto lookup = [&](const auto& table) -> std::optional<std::optional<Reason>> {
        for (const auto& entry : table)
            if (entry.code == error.code) return entry.reason;
        return std::nullopt;
    };
    std::optional<std::optional<Reason>> known;
    if (error.domain == FileError::Domain::cocoa) known = lookup(cocoaCodes);
    if (error.domain == FileError::Domain::posix) known = lookup(posixCodes);
    // ENOENT leaves here with an empty reason. Testing the inner value instead would send it on to
    // the text search and turn a vanished item into unknown.
    if (known) return *known;

    // Reached for unlisted codes and for the other domain. "Volume is read only" gives
    // systemProtected; text that also says "busy" gives inUse, because that is tested first.
    const std::string text = lowercased(error.description);
    if (contains(text, "busy") || contains(text, "in use")) return Reason::inUse;
    if (contains(text, "read-only") || contains(text, "read only")) return Reason::systemProtected;
    return Reason::unknown;
}

std::optional<CleanFailureReason> resolvedCleanFailureReason(const FileError& error, const std::string& path,
                                                             const std::function<bool()>& fullDiskAccessGranted) {
    const auto reason = cleanFailureReasonFrom(error);
    // Anything but needsFullDiskAccess passes through unchanged, the empty reason included, and
    // the access check is not called for it. Without a check to call, the first reading also
    // stands.
    if (reason != Reason::needsFullDiskAccess || !fullDiskAccessGranted || !fullDiskAccessGranted()) return reason;
    if (FileProtection::blocksRemoval(path)) return Reason::systemProtected;
    // Access is granted and the path is not protected, so the cause lies elsewhere: EACCES becomes
    // permissionDenied, EPERM becomes unknown.
    return isRefusedPermission(error) ? Reason::permissionDenied : Reason::unknown;
}

CleanFailureReason cleanFailureReasonFromSimctl(const std::optional<ProcessRunner::Output>& output) {
    // No output at all counts as tools that could not be run, unlike a timeout, which leaves the
    // cause open.
    if (!output) return Reason::simulatorToolsMissing;
    if (output->timedOut) return Reason::unknown;
    const std::string text = lowercased(output->stderrText());
    // Must come before xcrunRefused, which also accepts licence text and would turn it into
    // simulatorToolsMissing. The phrases are lowercase because the text was lowercased first.
    if (mentionsXcodeLicense(text)) return Reason::xcodeLicenseNotAccepted;
    if (contains(text, "coresimulator is out of date") ||
        contains(text, "coresimulatorservice connection became invalid"))
        return Reason::simulatorServiceNeedsRestart;
    // What remains is a launcher refusal, such as a non-zero exit with "xcrun: error: unable to
    // find utility"; a failure of simctl itself falls through to unknown.
    if (xcrunRefused(*output)) return Reason::simulatorToolsMissing;
    return Reason::unknown;
}

void to_json(nlohmann::json& json, CleanFailureReason reason) {
    rawTable.encode(json, reason);
}
void from_json(const nlohmann::json& json, CleanFailureReason& reason) {
    rawTable.decode(json, reason, "CleanFailureReason");
}

}  // namespace vantorel
