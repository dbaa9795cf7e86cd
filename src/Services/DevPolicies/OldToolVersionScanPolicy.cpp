#include "Services/DevPolicies/OldToolVersionScanPolicy.h"

#include <algorithm>

namespace vantorel::OldToolVersionScanPolicy {

namespace {
bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
}  // namespace

bool isDottedVersion(std::string_view text) {
    if (text.empty() || !isAsciiDigit(text.front()) || !isAsciiDigit(text.back())) return false;
    if (text.find('.') == std::string_view::npos || text.find("..") != std::string_view::npos) return false;
    return std::ranges::all_of(text, [](char c) { return isAsciiDigit(c) || c == '.'; });
}

AndroidContext AndroidContext::current(const std::string&, const std::map<std::string, std::string>&) {
    return {};
}

std::optional<Kind> kind(const std::string&, const std::string&) {
    return std::nullopt;
}

bool isOffered(const std::string&, Kind, const std::string&, Date, const AndroidContext&) {
    return false;
}

}  // namespace vantorel::OldToolVersionScanPolicy
