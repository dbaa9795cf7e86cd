/*
 * Brings paths to one lexical text form and takes names, extensions and parents from such text.
 * `isStandardizedAbsolutePath` is the cheap test that lets the others skip the work; the full
 * route splits at slashes, drops or folds components and joins the rest. Only `resolvedPath`
 * consults the disk.
 */
#include "Utilities/StandardizedPath.h"

#include <vector>

namespace vantorel {

std::string standardizedPath(const std::filesystem::path& path) {
    const std::string& text = path.native();
    // Most paths are already standardized: one copy, no splitting.
    if (text.empty() || isStandardizedAbsolutePath(text)) return text;
    const bool absolute = text.front() == '/';
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        std::string_view piece(text.data() + start, end - start);
        if (piece.empty() || piece == ".") {
        } else if (piece == "..") {
            // Cancels the component before it: `/a/./b/../c/` pushes a and b, pops b, pushes c and
            // gives `/a/c`. With nothing to cancel, it is dropped at the root but kept in a
            // relative path, so `../../x` stays whole.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(piece);
        } else {
            parts.push_back(piece);
        }
        start = end + 1;
    }
    std::string result = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) result += '/';
        result += parts[i];
    }
    // A relative path can cancel out fully: `a/..` becomes `.`.
    if (result.empty()) result.assign(1, absolute ? '/' : '.');
    return result;
}

bool isStandardizedAbsolutePath(std::string_view text) {
    if (text.size() < 2 || text.front() != '/' || text.back() == '/') return false;
    // One pass: after every slash, no empty, "." or ".." component.
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '/') continue;
        const auto rest = text.substr(at + 1);
        if (rest.empty() || rest.front() == '/') return false;
        if (rest.front() != '.') continue;
        // The size tests come first so that no index passes the end; `.git` and `...` pass as
        // ordinary names.
        if (rest.size() == 1 || rest[1] == '/') return false;
        if (rest[1] == '.' && (rest.size() == 2 || rest[2] == '/')) return false;
    }
    return true;
}

std::string standardizedPathText(const std::string& text) {
    return isStandardizedAbsolutePath(text) ? text : standardizedPath(std::filesystem::path(text));
}

std::string resolvedPath(const std::filesystem::path& path) {
    std::error_code error;
    // `..` is folded before any link is followed, so `/link/../x` resolves as `/x` wherever the
    // link points.
    auto resolved = std::filesystem::weakly_canonical(standardizedPath(path), error);
    if (error) return standardizedPath(path);
    return standardizedPath(resolved);
}

std::string lowercasedExtension(std::string_view name) {
    const auto slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    const auto dot = name.rfind('.');
    // `.profile` and `README` give nothing, while `a.tar.GZ` gives `gz`; only ASCII letters are
    // lowered.
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string extension(name.substr(dot + 1));
    for (auto& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

std::string lastComponent(const std::string& path) {
    if (path == "/") return "";
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Expects no trailing slash: `/a/` would give `/a`. A bare name answers `.`, and `/` is its own
// parent.
std::string parentPath(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace vantorel
