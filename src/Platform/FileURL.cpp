/*
 * Turns path bytes into "file:" URL text and back, working byte by byte so that a name in any
 * encoding survives the round trip. Encoding also escapes "%" itself, and decoding makes a single
 * pass, so "%2541" gives "%41" and not "A". The `std::filesystem::path` functions are thin
 * wrappers over the text ones.
 */
#include "Platform/FileURL.h"

#include <algorithm>

namespace vantorel::FileURL {
namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string percentEncodedPath(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size() + path.size() / 8);
    // Unsigned, so a byte from 0x80 up gives a table index from 0 to 15: 0xE9 becomes "%E9", where
    // a negative char would index before the table.
    for (unsigned char c : path) {
        if (isUnreserved(c) || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

std::string text(const std::filesystem::path& path) {
    return textOfPath(path.native());
}

std::string textOfPath(std::string_view native) {
    std::string url = "file://";
    if (native.empty() || native.front() != '/') url += '/';
    url += percentEncodedPath(native);
    return url;
}

std::optional<std::string> pathText(std::string_view text) {
    constexpr std::string_view scheme = "file:";
    if (text.substr(0, scheme.size()) != scheme) return std::nullopt;
    text.remove_prefix(scheme.size());
    if (text.substr(0, 2) == "//") {
        text.remove_prefix(2);
        // The host ends at the first slash, which stays with the path: "localhost/a" leaves "/a".
        const auto slash = text.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const auto host = text.substr(0, slash);
        if (!host.empty() && host != "localhost") return std::nullopt;
        text.remove_prefix(slash);
    }
    if (text.empty() || text.front() != '/') return std::nullopt;
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            // Plain bytes up to the next escape go over in one piece.
            const auto escape = std::min(text.find('%', i), text.size());
            decoded.append(text, i, escape - i);
            // The loop's own increment then lands on the "%", or on the end.
            i = escape - 1;
            continue;
        }
        // Both digits must lie inside the text: in "/a%2", i is 2 and the size 4, so the escape is
        // refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        const char byte = static_cast<char>(high * 16 + low);
        if (byte == '\0') return std::nullopt;
        decoded += byte;
        i += 2;
    }
    return decoded;
}

std::optional<std::filesystem::path> path(std::string_view text) {
    auto decoded = pathText(text);
    if (!decoded) return std::nullopt;
    return std::filesystem::path(std::move(*decoded));
}

}  // namespace vantorel::FileURL
