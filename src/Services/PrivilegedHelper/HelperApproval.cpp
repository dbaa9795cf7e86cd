#include "Services/PrivilegedHelper/HelperApproval.h"

#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "Utilities/ProcessRunner.h"

namespace vantorel::HelperApproval {

using KestroHelperProtocol::HelperMoveRefusal;

namespace {

// As long as the application waits for a standard user's request.
constexpr double longestDialog = 2100;
// What a dialog can show; each argument must also stay far below the
// system's limit on one argument.
constexpr std::size_t mostShownPaths = 20;
constexpr std::size_t longestShownPath = 512;

// The length of the UTF-8 character at the start of `bytes` when it is a
// well-formed one (no overlong form, no surrogate, at most U+10FFFF); 0
// otherwise.
std::size_t approvalCharacterLength(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;
    if (lead < 0x80) return 1;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
    return length;
}

// Characters that change how the text around them reads: C1 controls,
// line and paragraph separators, and marks that reorder text, with which a
// name could show as something else.
bool approvalReordersText(std::string_view character) {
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
        if (shown.size() >= longestShownPath) {
            shown += "\u2026";
            break;
        }
        const auto byte = static_cast<unsigned char>(path[at]);
        const std::size_t length = approvalCharacterLength(path.substr(at));
        if (length == 0 || byte < 0x20 || byte == 0x7f || byte == '\\') {
            shown += fmt::format("\\x{:02X}", byte);
            ++at;
            continue;
        }
        if (approvalReordersText(path.substr(at, length))) {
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
    if (!output || output->timedOut || output->stopped) return HelperMoveRefusal::approvalUnavailable;
    if (output->status == 0) return HelperMoveRefusal::accepted;
    if (output->status >= 1 && output->status <= 3) return HelperMoveRefusal::notAdministrator;
    return HelperMoveRefusal::approvalUnavailable;
}

}  // namespace vantorel::HelperApproval
