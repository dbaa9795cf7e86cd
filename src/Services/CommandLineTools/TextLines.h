#pragma once

#include <string>
#include <string_view>
#include <vector>

// Lines of the small texts other programs write (".npmrc", a manager's
// error output), split as the platform splits them.
namespace vantorel::TextLines {

// The non-empty lines of a UTF-8 text, split at every line break: line
// feed, carriage return (alone or before a line feed), vertical tab, form
// feed, U+0085, U+2028 and U+2029.
std::vector<std::string> split(std::string_view text);

// Without tabs and space separators (U+0020, U+00A0, U+1680, U+2000 to
// U+200A, U+202F, U+205F, U+3000) at either end.
std::string_view trimmedHorizontalSpace(std::string_view text);

// Without spaces and tabs at either end.
std::string_view trimmedSpacesAndTabs(std::string_view text);

// Reads the code point at `offset` and moves past it; false (offset left as
// it was) when the bytes there are not well-formed UTF-8.
bool nextCodePoint(std::string_view text, size_t& offset, char32_t& codePoint);

// White space and line breaks as Unicode defines them.
bool isUnicodeWhitespace(char32_t codePoint);

}  // namespace vantorel::TextLines
