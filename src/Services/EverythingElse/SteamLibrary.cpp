/*
 * Reads Steam's text files as a flat run of lines, each giving a key and a value or nothing,
 * without tracking the nesting of braces. libraryRoots and parseManifest both work through
 * forEachPair and pick out the keys they need. The pairs are views into the text passed in, so
 * whatever outlives the call is copied into strings or paths first.
 */
#include "Services/EverythingElse/SteamLibrary.h"

#include <algorithm>
#include <map>
#include <string>

namespace vantorel::SteamLibraryFolders {

namespace fs = std::filesystem;

namespace {

// The key and value of a line holding exactly two quoted pieces that are
// not blank; the pieces keep their own spaces.
std::optional<std::pair<std::string_view, std::string_view>> keyValue(std::string_view line) {
    // Cuts the line at its quotes and drops the blank pieces between them. A tab, "path", two tabs
    // and "/mnt/games" leave two pieces, while a brace or a lone section name leaves one and is
    // skipped. A quote inside a value makes a third piece, which rejects the line.
    std::string_view pieces[2];
    int count = 0;
    size_t start = 0;
    while (start <= line.size()) {
        const auto quote = line.find('"', start);
        const auto end = quote == std::string_view::npos ? line.size() : quote;
        const auto piece = line.substr(start, end - start);
        if (piece.find_first_not_of(" \t") != std::string_view::npos) {
            if (count == 2) return std::nullopt;
            pieces[count++] = piece;
        }
        if (quote == std::string_view::npos) break;
        start = quote + 1;
    }
    if (count != 2) return std::nullopt;
    return std::pair{pieces[0], pieces[1]};
}

template <typename Visit>
void forEachPair(std::string_view text, Visit visit) {
    size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (const auto pair = keyValue(text.substr(start, end - start))) visit(pair->first, pair->second);
        start = end + 1;
    }
}

bool isAllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Keeps the joined path a direct child of the common folder: a slash or ".." could lead out of it,
// and "." would name the folder itself.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

fs::path vdfURL(const fs::path& home) {
    return home / "Library/Application Support/Steam/steamapps/libraryfolders.vdf";
}

fs::path linuxVDFURL(const fs::path& home) {
    return home / ".local/share/Steam/steamapps/libraryfolders.vdf";
}

std::vector<fs::path> libraryRoots(std::string_view vdf) {
    std::vector<fs::path> roots;
    std::vector<std::string> seen;
    forEachPair(vdf, [&](std::string_view key, std::string_view value) {
        if (key != "path") return;
        std::string path;
        path.reserve(value.size());
        for (size_t i = 0; i < value.size(); ++i) {
            path += value[i];
            // Two backslashes in the file stand for one, so the second is stepped over.
            if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\') ++i;
        }
        if (!path.starts_with('/')) return;
        // Directory URLs compare equal with or without the trailing slash.
        auto key2 = path;
        while (key2.size() > 1 && key2.back() == '/') key2.pop_back();
        if (std::find(seen.begin(), seen.end(), key2) != seen.end()) return;
        seen.push_back(key2);
        roots.emplace_back(key2);
    });
    return roots;
}

std::optional<SteamGame> parseManifest(std::string_view manifest, const fs::path& commonFolder) {
    std::map<std::string_view, std::string_view> values;
    // A repeated key keeps its last value, wherever in the manifest it stands.
    forEachPair(manifest, [&](std::string_view key, std::string_view value) { values.insert_or_assign(key, value); });
    const auto appID = values.find("appid");
    const auto name = values.find("name");
    const auto installDir = values.find("installdir");
    if (appID == values.end() || name == values.end() || installDir == values.end()) return std::nullopt;
    if (!isAllDigits(appID->second) || !isPlainName(installDir->second)) return std::nullopt;
    return SteamGame{std::string(appID->second), std::string(name->second),
                     OverviewSizedItem::normalized((commonFolder / std::string(installDir->second)).string())};
}

}  // namespace vantorel::SteamLibraryFolders
