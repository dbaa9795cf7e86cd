#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Models/ScanAccess.h"

namespace vantorel {

// What a leftover policy offers: a row label and the paths it covers. The
// developer scan keeps a path only when it exists, is readable and the
// deletion policy offers it.
struct PolicyDefinition {
    std::string label;
    std::vector<std::filesystem::path> paths;

    bool operator==(const PolicyDefinition&) const = default;
};

// The privacy rules of the places the policies read. They belong to the
// safety rules, which sit above these policies, so every caller hands them
// in; an empty rule answers "not readable", so a policy offers less.
struct PrivacyRules {
    struct Resolution {
        std::optional<std::string> path;  // the path with its links resolved
        bool stoppedAtOther = false;      // one of the caller's stops ended the resolution
    };
    // Whether a path may be read under an access (always under full access).
    std::function<bool(const std::string& path, ScanAccess access)> isReadable;
    // The path with its links resolved, none when it leads into a protected
    // place; `alsoStoppingAt` are further places where resolution stops.
    std::function<Resolution(const std::string& path, const std::vector<std::string>& alsoStoppingAt)> readablePath;

    bool readable(const std::string& path, ScanAccess access) const { return isReadable && isReadable(path, access); }
};

}  // namespace vantorel
