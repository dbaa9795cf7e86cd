#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace vantorel {

// Bundle identifiers, folder names, extensions and keys compare case-blind in
// ASCII only. The C library's case mapping follows the process locale, which
// Qt sets from the environment: under a Turkish locale it leaves 'I' as it is,
// and rules such as the input-method protection would silently stop matching.
// Bytes outside A-Z and a-z (UTF-8 included) are left as they are.
// Header-only and on the ground floor, so every layer can use it.

constexpr char asciiLower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char asciiUpper(char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string lowercased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), asciiLower);
    return result;
}

constexpr bool equalIgnoringCase(std::string_view a, std::string_view b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

}  // namespace vantorel
