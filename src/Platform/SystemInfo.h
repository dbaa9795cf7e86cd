#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// What kind of machine and system this is: the kernel's machine name and,
// on a Mac, the major version of macOS. Features that exist only on one
// macOS version ask here; on Linux there is no macOS version, so they stay
// hidden.
struct SystemInfo {
    std::string machine;                   // the machine field of `uname` ("arm64", "x86_64")
    std::optional<int> macOSMajorVersion;  // none on any other system
    // The system's own name for itself ("Debian GNU/Linux"), from
    // os-release; none where the file is missing or names nothing.
    std::optional<std::string> systemName;

    // This machine, worked out once per process. A developer may set
    // VANTOREL_TRIAL_MACOS_VERSION to a major version to try a macOS-only
    // feature on fixture roots: the machine then reads as an Apple silicon
    // Mac of that version.
    static const SystemInfo& current();

    // What the kernel says, with the developer's trial setting (the
    // variable's value, when given) applied.
    static SystemInfo read(const std::optional<std::string>& trialVersion);

    // The NAME of an os-release file's text, its shell quoting undone.
    static std::optional<std::string> osReleaseName(std::string_view text);

    bool operator==(const SystemInfo&) const = default;
};

}  // namespace vantorel
