/*
 * Splits the text at newlines in one pass and turns each line into at most one map entry. Slices
 * stay views into the caller's text until a pair is stored; key and value are copied then, so the
 * returned map does not depend on that text.
 */
#include "Utilities/IniValues.h"

namespace vantorel {

namespace {

std::string_view trimmedBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Length of the newline sequence at `at` (LF, CR, CRLF, VT, FF, NEL, LS,
// PS), 0 when none starts there.
size_t newlineLength(std::string_view text, size_t at) {
    // Unsigned, because a plain char may be signed and would then never equal 0xC2 or 0xE2.
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    if (c == '\n' || c == '\v' || c == '\f') return 1;
    if (c == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85) return 2;
    if (c == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[at + 2]) == 0xA8 || static_cast<unsigned char>(text[at + 2]) == 0xA9))
        return 3;
    return 0;
}

void addLine(std::string_view line, std::map<std::string, std::string, std::less<>>& values) {
    // Only the first "=" splits: "a=b=c" gives the key "a" and the value "b=c".
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const auto key = trimmedBlanks(line.substr(0, equals));
    if (key.empty() || key.front() == '#') return;
    values.insert_or_assign(std::string(key), std::string(trimmedBlanks(line.substr(equals + 1))));
}

}  // namespace

std::map<std::string, std::string, std::less<>> iniValues(std::string_view text) {
    std::map<std::string, std::string, std::less<>> values;
    size_t start = 0;
    for (size_t at = 0; at < text.size();) {
        if (const auto length = newlineLength(text, at)) {
            addLine(text.substr(start, at - start), values);
            at += length;
            start = at;
        } else {
            ++at;
        }
    }
    // The last line may lack a newline. After a final newline, start equals the text's size, which
    // substr accepts, and the empty line is skipped.
    addLine(text.substr(start), values);
    return values;
}

}  // namespace vantorel
