#include "Services/Apps/OrphanLeftoverScanPolicy.h"

#include <algorithm>
#include <cctype>

#include "Platform/AppBundles.h"
#include "Platform/RunningApps.h"

namespace vantorel::OrphanLeftoverScanPolicy {
namespace {

bool isHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" in either letter case.
bool isUUID(std::string_view text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !isHex(text[i])) return false;
    }
    return true;
}

}  // namespace

bool looksLikeBundleID(std::string_view text) {
    if (text.empty() || isUUID(text)) return false;
    if (std::any_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }))
        return false;
    if (text.find('.') == std::string_view::npos || text.front() == '.' || text.back() == '.' ||
        text.find("..") != std::string_view::npos)
        return false;
    return std::isalpha(static_cast<unsigned char>(text.front())) != 0;
}

bool isTeamIdentifier(std::string_view text) {
    return text.size() == 10 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

bool isAppleIdentifier(std::string_view identifier) {
    return identifier.starts_with("com.apple.") || identifier.find(".com.apple.") != std::string_view::npos;
}

bool isOwnerPresent(const std::string& bundleID) {
    if (bundleID.empty()) return false;
    return RunningApps::shared()->isAppRunning(bundleID) || AppBundles::urlForBundleIdentifier(bundleID).has_value();
}

}  // namespace vantorel::OrphanLeftoverScanPolicy
