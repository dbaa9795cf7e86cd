/*
 * Asks polkit, through pkcheck, to approve moving a list of paths, and maps the exit status to a
 * refusal code. The paths first become text for the dialog: each is escaped and shortened, and the
 * list is capped. The count sent beside them is the full number, so the cap does not hide how much
 * is to move.
 */
#include "Services/PrivilegedHelper/HelperApproval.h"

#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "Utilities/ProcessRunner.h"
#include "Utilities/TextFiles.h"

namespace vantorel::HelperApproval {

using KestroHelperProtocol::HelperMoveRefusal;

namespace {

// As long as the application waits for a standard user's request.
constexpr double longestDialog = 2100;
// What a dialog can show; each argument must also stay far below the
// system's limit on one argument.
constexpr std::size_t mostShownPaths = 20;
// Counted in output bytes, after escaping. A path can pass it by one escaped character and the
// ellipsis, to about 526 bytes, so twenty paths stay near 10.5 KB.
constexpr std::size_t longestShownPath = 512;

// Characters that change how the text around them reads: C1 controls,
// line and paragraph separators, and marks that reorder text, with which a
// name could show as something else.
bool approvalReordersText(std::string_view character) {
    // Decodes one UTF-8 sequence; the caller passes at least one byte. The shift drops the length
    // bits of the lead byte: for E2 80 AE the mask is 0x0f, leaving 2, and two rounds of six bits
    // give 0x202e, which is in range.
    std::uint32_t point = static_cast<unsigned char>(character[0]);
    if (character.size() > 1) {
        point &= 0xffu >> (character.size() + 1);
        for (std::size_t i = 1; i < character.size(); ++i)
            point = (point << 6) | (static_cast<unsigned char>(character[i]) & 0x3fu);
    }
    return (point >= 0x80 && point <= 0x9f) || point == 0x200e || point == 0x200f ||
           (point >= 0x2028 && point <= 0x202e) || (point >= 0x2066 && point <= 0x2069);
}

std::string shownPath(std::string_view path) {
    std::string shown;
    for (std::size_t at = 0; at < path.size();) {
        // Tested before each character, so a sequence or escape is not cut in the middle.
        if (shown.size() >= longestShownPath) {
            shown += "\u2026";
            break;
        }
        const auto byte = static_cast<unsigned char>(path[at]);
        const std::size_t length = utf8SequenceLength(path.substr(at));
        // The backslash is escaped too, or a name holding the literal text "\x0A" would look the
        // same as one holding a line feed. Stepping a single byte lets decoding resume right after
        // a bad one.
        if (length == 0 || byte < 0x20 || byte == 0x7f || byte == '\\') {
            shown += fmt::format("\\x{:02X}", byte);
            ++at;
            continue;
        }
        if (approvalReordersText(path.substr(at, length))) {
            // Every byte of the sequence is escaped: U+202E shows as "\xE2\x80\xAE".
            for (std::size_t i = 0; i < length; ++i)
                shown += fmt::format("\\x{:02X}", static_cast<unsigned char>(path[at + i]));
            at += length;
            continue;
        }
        shown.append(path.substr(at, length));
        at += length;
    }
    return shown;
}

}  // namespace

// With 25 paths this gives 20 lines and then "… and 5 more". A line break inside a path is already
// escaped, so each raw one here separates entries.
std::string pathsDetail(const std::vector<std::string>& paths) {
    std::string detail;
    for (std::size_t i = 0; i < paths.size() && i < mostShownPaths; ++i) {
        if (i > 0) detail += '\n';
        detail += shownPath(paths[i]);
    }
    if (paths.size() > mostShownPaths) detail += fmt::format("\n\u2026 and {} more", paths.size() - mostShownPaths);
    return detail;
}

HelperMoveRefusal askPolkit(const std::filesystem::path& pkcheck, const HelperPeer& peer,
                            const std::vector<std::string>& paths) {
    if (!pkcheck.is_absolute()) return HelperMoveRefusal::approvalUnavailable;
    // The process is named by pid, start time and uid together, since a pid alone may be reused by
    // another process while the dialog is open.
    const std::vector<std::string> arguments{"--action-id",
                                             std::string(KestroHelperProtocol::moveAction),
                                             "--process",
                                             fmt::format("{},{},{}", peer.pid, peer.startTime, peer.uid),
                                             "--allow-user-interaction",
                                             "--detail",
                                             "paths",
                                             pathsDetail(paths),
                                             "--detail",
                                             "count",
                                             std::to_string(paths.size())};
    const auto output = ProcessRunner::run(pkcheck.string(), arguments, longestDialog, ProcessRunner::Environment{});
    // This comes before the status tests, so a checker that was cut off cannot count as an
    // approval or a denial.
    if (!output || output->timedOut || output->stopped) return HelperMoveRefusal::approvalUnavailable;
    if (output->status == 0) return HelperMoveRefusal::accepted;
    if (output->status >= 1 && output->status <= 3) return HelperMoveRefusal::notAdministrator;
    return HelperMoveRefusal::approvalUnavailable;
}

}  // namespace vantorel::HelperApproval
