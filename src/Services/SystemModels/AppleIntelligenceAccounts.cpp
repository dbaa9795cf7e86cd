/*
 * Finds the other personal accounts of the machine and reads from their preferences whether they
 * use Apple Intelligence; a separate function at the end measures a volume's available space. The
 * account list passes through a chain: getent's output is cut down to "name uid" lines, those are
 * filtered and sorted into names, and each name becomes a home folder whose opt-in file is
 * examined. A step that fails gives an empty list, `unknown` or no value, so callers cannot tell
 * an unreadable user database from a machine without other accounts.
 */
#include "Services/SystemModels/AppleIntelligenceAccounts.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "Platform/PlatformRoots.h"
#include "Platform/PropertyList.h"
#include "Platform/ToolPaths.h"
#include "Platform/AsciiCase.h"
#include "Utilities/ProcessRunner.h"

namespace vantorel::AppleIntelligenceAccounts {
namespace {

namespace fs = std::filesystem;
using Usage = AppleIntelligenceAccount::Usage;

// Has to stay relative: joining an absolute path to `home` would discard the home folder.
constexpr std::string_view optInFile = "Library/Preferences/com.apple.CloudSubscriptionFeatures.optIn.plist";

// Splits at every line break the text may use: LF, VT, FF, CR, NEL, LS, PS.
std::vector<std::string_view> lines(std::string_view text) {
    // The views point into `text`, which must outlive them.
    std::vector<std::string_view> result;
    std::size_t start = 0, i = 0;
    // Ends a line at `end` and continues after a break of `width` bytes. Empty lines are dropped,
    // so CR LF counts as two breaks but adds no blank line.
    auto cut = [&](std::size_t end, std::size_t width) {
        if (end > start) result.push_back(text.substr(start, end - start));
        i = end + width;
        start = i;
    };
    while (i < text.size()) {
        // Where char is signed, a byte above 0x7F would be negative and never equal 0xC2 or 0xE2.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            cut(i, 1);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            // NEL is U+0085, the two bytes C2 85 in UTF-8. The length test before it keeps a
            // sequence cut off at the end from being read past.
            cut(i, 2);
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            // LS and PS are U+2028 and U+2029, the three bytes E2 80 A8 and E2 80 A9.
            cut(i, 3);
        } else {
            ++i;
        }
    }
    if (start < text.size()) result.push_back(text.substr(start));
    return result;
}

// Keeps empty pieces, so "a::b" split at ':' gives "a", "" and "b" and the passwd fields hold
// their positions.
std::vector<std::string_view> pieces(std::string_view line, char separator) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    // With <= a separator at the very end still yields its last, empty piece: "a:" gives "a" and
    // "".
    while (start <= line.size()) {
        const auto end = line.find(separator, start);
        const auto piece = line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        result.push_back(piece);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return result;
}

// Accepts the text only as a whole: "501" gives 501, while "501x", an empty text and a number too
// large for long long give none. The plus sign is removed first because std::from_chars does not
// take one.
std::optional<long long> decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || rest != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// A name that names one folder below the users folder and nothing else.
bool isSingleComponent(const std::string& name) {
    // A slash or ".." could lead out of the users folder, and a NUL would end the path early in
    // the system calls.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Actually opens the folder, which tells usage() whether a file it could not open may be taken as
// absent.
bool isReadableFolder(const fs::path& folder) {
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return false;
    ::closedir(directory);
    return true;
}

// Numbers count only when they equal 1; 2, or the text "true", does not.
bool readsAsTrue(const PlistValue& value) {
    if (const auto* flag = value.boolean()) return *flag;
    if (const auto* number = value.integer()) return *number == 1;
    if (const auto* real = value.real()) return *real == 1.0;
    return false;
}

}  // namespace

std::string directoryLines(std::string_view passwd) {
    std::string result;
    for (const auto line : lines(passwd)) {
        // "guest:x:1001:1001::/home/guest:/bin/sh" becomes "guest 1001": field 0 is the name,
        // field 2 the user ID.
        const auto fields = pieces(line, ':');
        if (fields.size() < 3 || fields[0].empty()) continue;
        result.append(fields[0]).append(" ").append(fields[2]).append("\n");
    }
    return result;
}

std::vector<std::string> parse(std::string_view text, long long currentUID) {
    std::vector<std::string> names;
    for (const auto line : lines(text)) {
        std::vector<std::string_view> parts;
        for (const auto piece : pieces(line, ' '))
            if (!piece.empty()) parts.push_back(piece);
        // The first part is the name and the last the ID, whatever stands between. With 501 as the
        // current user, "root 0" and "me 501" go and "guest 502" stays.
        if (parts.size() < 2) continue;
        const auto uid = decimal(parts.back());
        if (!uid || *uid < lowestUserID || *uid == currentUID) continue;
        names.emplace_back(parts.front());
    }
    // std::string compares bytes, which for UTF-8 orders like scalar values.
    std::sort(names.begin(), names.end());
    return names;
}

Usage usage(const fs::path& home) {
    const auto file = home / optInFile;
    // This open only probes whether the file can be reached. O_NONBLOCK keeps it from waiting
    // should the name belong to a pipe.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A folder that can be listed means no choice was stored, hence `off`; if the folder is closed
    // too, nothing can be concluded.
    if (fd < 0) return isReadableFolder(home.string() + "/Library/Preferences") ? Usage::off : Usage::unknown;
    ::close(fd);
    const auto preferences = PropertyList::read(file);
    if (!preferences || !preferences->dictionary()) return Usage::unknown;
    for (const auto& [key, value] : *preferences->dictionary()) {
        if (!readsAsTrue(value)) continue;
        const auto lower = lowercased(key);
        // A true opt-out key says the opposite of use, so it is passed over and the search goes
        // on. Keys are lowercased first, so "Opted_Out" is caught as well.
        if (lower.find("opt_out") != std::string::npos || lower.find("opted_out") != std::string::npos) continue;
        return Usage::usesAppleIntelligence;
    }
    return Usage::off;
}

std::vector<AppleIntelligenceAccount> others(long long currentUID) {
    const auto output = ProcessRunner::run(ToolPaths::path("getent"), {"passwd"}, listingTimeout);
    if (!output || !output->succeeded()) return {};
    const auto users = PlatformRoots::current().users;
    std::vector<AppleIntelligenceAccount> accounts;
    for (const auto& name : parse(directoryLines(output->stdoutText()), currentUID)) {
        // The name becomes a path: anything but one plain component could
        // make another folder pass for a home.
        if (!isSingleComponent(name)) continue;
        accounts.push_back({name, usage(users / name)});
    }
    return accounts;
}

// Uses the real user ID of the process, not the effective one.
std::vector<AppleIntelligenceAccount> others() {
    return others(static_cast<long long>(::getuid()));
}

}  // namespace vantorel::AppleIntelligenceAccounts

namespace vantorel::VolumeRawCapacityReader {

std::optional<std::int64_t> readAvailableBytes(const std::filesystem::path& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0 || info.f_frsize == 0) return std::nullopt;
    // f_bavail leaves out blocks reserved for the superuser and is counted in f_frsize units: 1000
    // blocks of 4096 bytes give 4096000. Both are widened before multiplying, so a narrower type
    // cannot overflow.
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

}  // namespace vantorel::VolumeRawCapacityReader
