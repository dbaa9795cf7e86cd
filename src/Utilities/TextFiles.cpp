/*
 * Checks bytes as strict UTF-8, one sequence at a time. Validation, replacement and file reading
 * all rest on the same sequence check, so they agree on what is valid.
 */
#include "Utilities/TextFiles.h"

#include <cstdint>

namespace vantorel {

std::size_t utf8SequenceLength(std::string_view bytes) {
    if (bytes.empty()) return 0;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return 1;
    std::size_t length;
    std::uint32_t codePoint;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, so the overlong check below needs
    // just lengths 3 and 4.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else
        return 0;
    if (length > bytes.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[k]);
        if ((next & 0xC0) != 0x80) return 0;
        // Each following byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
    // ED A0 80 is well formed by its bits but decodes to 0xD800, and is refused here.
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (overlong || surrogate || codePoint > 0x10FFFF) return 0;
    return length;
}

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto length = utf8SequenceLength(bytes.substr(i));
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string withInvalidUtf8Replaced(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        if (const auto length = utf8SequenceLength(bytes.substr(i)); length > 0) {
            text.append(bytes.substr(i, length));
            i += length;
        } else {
            text.append("\xEF\xBF\xBD");
            // Moves on by a single byte, so E2 82 41 becomes two replacement characters and then
            // "A".
            ++i;
        }
    }
    return text;
}

std::optional<std::string> readUtf8File(const std::string& path) {
    auto text = readFileBytes(path);
    if (!text || !isValidUtf8(*text)) return std::nullopt;
    return text;
}

}  // namespace vantorel
