#pragma once

#include <string_view>

namespace vantorel::SimulatorText {

// The text without leading and trailing white space and line breaks, as the
// simulator tool's answers are compared.
inline std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace vantorel::SimulatorText
