/*
 * Turns a "file" URL into a local path by cutting it into host and path first and decoding the
 * path last, with any malformed part giving no result.
 */
#include "Services/DevPolicies/FileURLs.h"

#include "Platform/AsciiCase.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::FileURLs {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded.push_back(text[i]);
            continue;
        }
        // Both digits must exist: "%4" at the end of the text is refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // "%20" gives 2 * 16 + 0 = 32, a space.
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return decoded;
}

}  // namespace

std::optional<std::string> localPath(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (!url.starts_with(scheme)) return std::nullopt;
    auto rest = url.substr(scheme.size());
    // Cut before decoding, so an encoded "%23" stays in the path as "#" instead of starting a
    // fragment.
    rest = rest.substr(0, rest.find_first_of("?#"));
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto host = rest.substr(0, slash);
    if (!host.empty() && !equalIgnoringCase(host, "localhost")) return std::nullopt;
    auto path = percentDecoded(rest.substr(slash));
    // A decoded zero byte would end the path early in C calls, which would then test a different
    // file.
    if (!path || path->find('\0') != std::string::npos) return std::nullopt;
    return standardizedPath(*path);
}

}  // namespace vantorel::FileURLs
