/*
 * Collects the machine name from uname, the system's name from os-release and, when a trial
 * setting is given, a macOS version. The reading and parsing steps can be called with explicit
 * input, while the current value is built once from the environment and then kept. What cannot be
 * found out leaves its field empty and does not stop the rest.
 */
#include "Platform/SystemInfo.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/utsname.h>

namespace vantorel {

namespace {

// os-release values are shell words: unquoted, or in single or double
// quotes where a backslash escapes the next character.
std::string unquoted(std::string_view value) {
    // A lone quote or an unmatched pair is no quoting, and the text is returned unchanged.
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front())
        return std::string(value);
    const bool escapes = value.front() == '"';
    value = value.substr(1, value.size() - 2);
    std::string text;
    for (std::size_t at = 0; at < value.size(); ++at) {
        // Skipping the backslash lets the next character through as it is, so "a\"b" in double
        // quotes yields a"b. A backslash at the very end stays.
        if (escapes && value[at] == '\\' && at + 1 < value.size()) ++at;
        text += value[at];
    }
    return text;
}

std::optional<std::string> readOsReleaseName() {
    // The first is the system's; the second is where a system without one
    // keeps its vendor's copy.
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream stream(file);
        if (!stream) continue;
        std::stringstream text;
        text << stream.rdbuf();
        // The first file that opens decides, even when it holds no name.
        return SystemInfo::osReleaseName(text.str());
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> SystemInfo::osReleaseName(std::string_view text) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        // The rest is advanced before the line is judged, so skipping a line cannot repeat it.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        // Matching from the line's start keeps PRETTY_NAME= from being taken for NAME=.
        if (!line.starts_with("NAME=")) continue;
        auto name = unquoted(line.substr(5));
        if (name.empty()) return std::nullopt;
        return name;
    }
    return std::nullopt;
}

SystemInfo SystemInfo::read(const std::optional<std::string>& trialVersion) {
    SystemInfo info;
    struct utsname name {};
    if (::uname(&name) == 0) info.machine = name.machine;
    info.systemName = readOsReleaseName();
    if (trialVersion && !trialVersion->empty()) {
        int version = 0;
        const auto* end = trialVersion->data() + trialVersion->size();
        const auto [rest, error] = std::from_chars(trialVersion->data(), end, version);
        // The whole value must be a number: "1.2" stops at the point and changes nothing.
        if (error == std::errc() && rest == end) {
            info.machine = "arm64";
            info.macOSMajorVersion = version;
        }
    }
    return info;
}

const SystemInfo& SystemInfo::current() {
    static const SystemInfo info = [] {
        const char* trial = std::getenv("VANTOREL_TRIAL_MACOS_VERSION");
        return read(trial ? std::optional<std::string>(trial) : std::nullopt);
    }();
    return info;
}

}  // namespace vantorel
