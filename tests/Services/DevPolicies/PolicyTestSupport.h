#pragma once

#include <chrono>

#include "Platform/Clock.h"
#include "Services/DevPolicies/PolicyDefinitions.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::fixtures {

// Privacy rules that let every path be read and stop only at the caller's
// own stops (drives, network shares).
inline PrivacyRules openPrivacyRules() {
    PrivacyRules rules;
    rules.isReadable = [](const std::string&, ScanAccess) { return true; };
    rules.readablePath = [](const std::string& path, const std::vector<std::string>& stops) {
        for (const auto& stop : stops)
            if (PathContainment::isSameOrInside(path, stop)) return PrivacyRules::Resolution{std::nullopt, true};
        return PrivacyRules::Resolution{resolvedPath(path), false};
    };
    return rules;
}

// Privacy rules under which nothing may be read.
inline PrivacyRules closedPrivacyRules() {
    PrivacyRules rules;
    rules.isReadable = [](const std::string&, ScanAccess access) { return access == ScanAccess::full; };
    rules.readablePath = [](const std::string&, const std::vector<std::string>&) { return PrivacyRules::Resolution{}; };
    return rules;
}

inline constexpr Date policyNow{std::chrono::seconds{1'800'000'000}};
inline Date hoursBefore(int hours) {
    return policyNow - std::chrono::hours(hours);
}

}  // namespace vantorel::fixtures
