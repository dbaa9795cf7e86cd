/*
 * Cuts text into lines, trims its ends and decodes UTF-8 one code point at a time. Splitting and
 * trimming work on raw bytes, comparing them with the encoded forms of breaks and spaces, so they
 * never reject malformed input; only `nextCodePoint` checks the encoding. The functions share no
 * state, and the trimming ones return views into the caller's text, which must outlive them.
 */
#include "Services/CommandLineTools/TextLines.h"

#include <array>

namespace vantorel::TextLines {
namespace {

// The length of the line break at the start of `text`, 0 when none.
size_t lineBreakLength(std::string_view text) {
    if (text.empty()) return 0;
    switch (text.front()) {
    case '\n':
    case '\v':
    case '\f':
        return 1;
    case '\r':
        // The pair counts as one break of 2 bytes; a lone carriage return takes 1.
        return text.starts_with("\r\n") ? 2 : 1;
    default:
        break;
    }
    // U+0085, U+2028 and U+2029 in their UTF-8 form, hence 2 or 3 bytes to skip.
    for (const std::string_view mark : {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"})
        if (text.starts_with(mark)) return mark.size();
    return 0;
}

// Line breaks are absent here, so trimming stops at one.
constexpr std::array<std::string_view, 18> spaceSeparators{
    " ",
    "\t",
    "\xC2\xA0",
    "\xE1\x9A\x80",
    "\xE2\x80\x80",
    "\xE2\x80\x81",
    "\xE2\x80\x82",
    "\xE2\x80\x83",
    "\xE2\x80\x84",
    "\xE2\x80\x85",
    "\xE2\x80\x86",
    "\xE2\x80\x87",
    "\xE2\x80\x88",
    "\xE2\x80\x89",
    "\xE2\x80\x8A",
    "\xE2\x80\xAF",
    "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

size_t leadingSpace(std::string_view text, bool unicode) {
    if (text.starts_with(' ') || text.starts_with('\t')) return 1;
    if (!unicode) return 0;
    for (const auto space : spaceSeparators)
        if (text.starts_with(space)) return space.size();
    return 0;
}

size_t trailingSpace(std::string_view text, bool unicode) {
    if (text.ends_with(' ') || text.ends_with('\t')) return 1;
    if (!unicode) return 0;
    // A suffix match cannot cut a character in valid UTF-8: each multi-byte entry starts with a
    // lead byte, which never occurs inside another character.
    for (const auto space : spaceSeparators)
        if (text.ends_with(space)) return space.size();
    return 0;
}

std::string_view trimmed(std::string_view text, bool unicode) {
    while (const size_t length = leadingSpace(text, unicode)) text.remove_prefix(length);
    while (const size_t length = trailingSpace(text, unicode)) text.remove_suffix(length);
    return text;
}

}  // namespace

std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    while (!text.empty()) {
        if (const size_t length = lineBreakLength(text)) {
            // Empty lines are dropped here: "a\n\nb" gives "a" and "b".
            if (!current.empty()) lines.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is emptied before the next line
            // starts.
            current.clear();
            text.remove_prefix(length);
        } else {
            current += text.front();
            text.remove_prefix(1);
        }
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

std::string_view trimmedHorizontalSpace(std::string_view text) {
    return trimmed(text, true);
}

std::string_view trimmedSpacesAndTabs(std::string_view text) {
    return trimmed(text, false);
}

bool nextCodePoint(std::string_view text, size_t& offset, char32_t& codePoint) {
    // The end of the text also gives false, so a caller must test the offset first to tell it from
    // malformed bytes.
    if (offset >= text.size()) return false;
    const auto lead = static_cast<unsigned char>(text[offset]);
    size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
        length = 1, value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        // `smallest` is the lowest value that needs this many bytes; anything below it is an
        // overlong form.
        length = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        // A continuation byte (0x80 to 0xBF) cannot start a character.
        return false;
    }
    if (offset + length > text.size()) return false;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[offset + i]);
        if ((next & 0xC0) != 0x80) return false;
        // Each further byte adds six bits: E2 80 A8 goes 0x2, 0x80, 0x2028.
        value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point are
    // not UTF-8.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    // Both outputs are written only after every check has passed.
    offset += length;
    codePoint = value;
    return true;
}

bool isUnicodeWhitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace vantorel::TextLines
