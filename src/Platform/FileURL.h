#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The text form of local file URLs, as stored files and the desktop's own
// files (Trash info, desktop entries) carry them.
namespace vantorel::FileURL {

// Every byte of the path outside the unreserved set (ASCII letters and
// digits, "-", "_", ".", "~") and "/" as "%XX" with upper-case digits.
std::string percentEncodedPath(std::string_view path);

// "file://" followed by the percent-encoded absolute path. A relative path
// is taken from the root, so the text always parses back.
std::string text(const std::filesystem::path& path);
// The same from the path's text, for callers that keep paths as text.
std::string textOfPath(std::string_view path);

// The path of a "file:" URL: "file:///path", "file://localhost/path" or
// "file:/path", percent-decoded. None for any other text, for a bad "%"
// escape and for an encoded NUL.
std::optional<std::filesystem::path> path(std::string_view text);
// The same path as its text, for callers that keep paths as text.
std::optional<std::string> pathText(std::string_view text);

}  // namespace vantorel::FileURL
