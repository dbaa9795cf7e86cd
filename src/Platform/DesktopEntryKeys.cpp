#include "Platform/DesktopEntryKeys.h"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace vantorel::DesktopEntryKeys {
namespace {

constexpr const char* mainGroup = "Desktop Entry";

// ---- GLib's reading -------------------------------------------------------

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

// A GLib string, taken over and freed.
std::string taken(gchar* text) {
    if (!text) return {};
    std::string value(text);
    g_free(text);
    return value;
}

std::string glibString(GKeyFile* file, const char* key) {
    return taken(g_key_file_get_string(file, mainGroup, key, nullptr));
}

std::string glibLocaleString(GKeyFile* file, const char* key) {
    return taken(g_key_file_get_locale_string(file, mainGroup, key, nullptr, nullptr));
}

bool glibBoolean(GKeyFile* file, const char* key) {
    return g_key_file_get_boolean(file, mainGroup, key, nullptr) != FALSE;
}

std::vector<std::string> glibList(GKeyFile* file, const char* key) {
    std::vector<std::string> items;
    gsize count = 0;
    gchar** list = g_key_file_get_string_list(file, mainGroup, key, &count, nullptr);
    for (gsize i = 0; i < count; ++i)
        if (list[i][0] != '\0') items.emplace_back(list[i]);
    g_strfreev(list);
    return items;
}

// ---- The plain reading ----------------------------------------------------
//
// A line of the plain form is empty, a comment ("#" first), a group
// ("[Name]" with nothing around it) or "Key=value" / "Key[locale]=value"
// with a key of letters, digits, "-", "_" and "." and a value that neither
// starts nor ends with white space. Every such line means the same to GLib;
// any other line (leading white space, spaces around "=", a carriage
// return, a key before the first group) sends the file to GLib.

bool isKeyCharacter(char c) {
    return g_ascii_isalnum(c) || c == '-' || c == '_' || c == '.';
}

bool isLocaleCharacter(char c) {
    return isKeyCharacter(c) || c == '@';
}

using Pair = std::pair<std::string_view, std::string_view>;

class PlainGroup {
public:
    // The raw value of the key's last line: GLib keeps the last of duplicates.
    std::optional<std::string_view> raw(std::string_view key) const {
        for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it)
            if (it->first == key) return it->second;
        return std::nullopt;
    }
    void add(std::string_view key, std::string_view value) { pairs_.emplace_back(key, value); }

private:
    std::vector<Pair> pairs_;
};

// GLib's string escapes; false for any other, which GLib reports as an error.
bool unescaped(std::string_view raw, std::string& out) {
    out.clear();
    out.reserve(raw.size());
    for (std::size_t at = 0; at < raw.size(); ++at) {
        if (raw[at] != '\\') {
            out.push_back(raw[at]);
            continue;
        }
        if (++at == raw.size()) return false;
        switch (raw[at]) {
        case 's':
            out.push_back(' ');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case '\\':
            out.push_back('\\');
            break;
        default:
            return false;
        }
    }
    return true;
}

// Reads the group's values as GLib would; false where a value needs GLib.
class PlainValues {
public:
    explicit PlainValues(const PlainGroup& group) : group_(group) {}

    bool string(std::string_view key, std::string& out) const {
        const auto raw = group_.raw(key);
        if (!raw) {
            out.clear();
            return true;
        }
        return unescaped(*raw, out);
    }
    // The session's languages in GLib's order ("de_DE.UTF-8", "de_DE", …,
    // "C"), the first translation present wins, then the untranslated key.
    bool localeString(std::string_view key, std::string& out) const {
        std::string candidate;
        for (const gchar* const* language = g_get_language_names(); *language; ++language) {
            candidate.assign(key).append("[").append(*language).append("]");
            if (const auto raw = group_.raw(candidate)) return unescaped(*raw, out);
        }
        return string(key, out);
    }
    bool list(std::string_view key, std::vector<std::string>& out) const {
        out.clear();
        const auto raw = group_.raw(key);
        if (!raw) return true;
        // "\;" and the other escapes of a list are left to GLib.
        if (raw->find('\\') != std::string_view::npos) return false;
        for (std::size_t at = 0; at <= raw->size();) {
            auto end = raw->find(';', at);
            if (end == std::string_view::npos) end = raw->size();
            if (end > at) out.emplace_back(raw->substr(at, end - at));
            at = end + 1;
        }
        return true;
    }
    // GLib reads "true" and "1" as true; anything else is false or an error.
    bool boolean(std::string_view key) const {
        const auto raw = group_.raw(key);
        return raw && (*raw == "true" || *raw == "1");
    }
    bool has(std::string_view key) const { return group_.raw(key).has_value(); }

private:
    const PlainGroup& group_;
};

// The lines of the "Desktop Entry" group; none where a line leaves the plain form.
std::optional<PlainGroup> plainGroup(std::string_view bytes, bool& hasGroup) {
    PlainGroup group;
    bool inGroup = false;
    bool afterAGroup = false;
    for (std::size_t at = 0; at < bytes.size();) {
        auto end = bytes.find('\n', at);
        if (end == std::string_view::npos) end = bytes.size();
        const auto line = bytes.substr(at, end - at);
        at = end + 1;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (line.size() < 3 || line.back() != ']') return std::nullopt;
            const auto name = line.substr(1, line.size() - 2);
            if (std::any_of(name.begin(), name.end(),
                            [](char c) { return c == '[' || c == ']' || g_ascii_iscntrl(c); }))
                return std::nullopt;
            // A group named twice is one group to GLib: its keys add up.
            inGroup = name == mainGroup;
            hasGroup = hasGroup || inGroup;
            afterAGroup = true;
            continue;
        }
        std::size_t k = 0;
        while (k < line.size() && isKeyCharacter(line[k])) ++k;
        if (k == 0 || !afterAGroup) return std::nullopt;
        if (k < line.size() && line[k] == '[') {
            const auto start = ++k;
            while (k < line.size() && isLocaleCharacter(line[k])) ++k;
            if (k == start || k == line.size() || line[k] != ']') return std::nullopt;
            ++k;
        }
        if (k == line.size() || line[k] != '=') return std::nullopt;
        const auto key = line.substr(0, k);
        const auto value = line.substr(k + 1);
        if (!value.empty() && (g_ascii_isspace(value.front()) || g_ascii_isspace(value.back()))) return std::nullopt;
        // GLib refuses a file whose first group declares another encoding.
        if (key == "Encoding") return std::nullopt;
        if (inGroup) group.add(key, value);
    }
    return group;
}

}  // namespace

std::optional<Values> readWithGLib(std::string_view bytes) {
    KeyFile file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), bytes.data(), bytes.size(), G_KEY_FILE_NONE, nullptr))
        return std::nullopt;
    Values values;
    values.hasGroup = g_key_file_has_group(file.get(), mainGroup) != FALSE;
    if (!values.hasGroup) return values;
    GKeyFile* keys = file.get();
    values.type = glibString(keys, "Type");
    values.name = glibLocaleString(keys, "Name");
    values.icon = glibLocaleString(keys, "Icon");
    values.version = glibString(keys, "X-AppImage-Version");
    values.tryExec = glibString(keys, "TryExec");
    values.exec = glibString(keys, "Exec");
    values.flatpak = glibString(keys, "X-Flatpak");
    values.snap = glibString(keys, "X-SnapInstanceName");
    values.mimeTypes = glibList(keys, "MimeType");
    values.onlyShowIn = glibList(keys, "OnlyShowIn");
    values.notShowIn = glibList(keys, "NotShowIn");
    values.hasOnlyShowIn = g_key_file_has_key(keys, mainGroup, "OnlyShowIn", nullptr) != FALSE;
    values.terminal = glibBoolean(keys, "Terminal");
    values.hidden = glibBoolean(keys, "Hidden");
    values.noDisplay = glibBoolean(keys, "NoDisplay");
    return values;
}

std::optional<Values> readPlain(std::string_view bytes) {
    // GLib reads past a NUL differently, and checks UTF-8 value by value:
    // such files are rare, and GLib reads them.
    if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
    if (!g_utf8_validate_len(bytes.data(), bytes.size(), nullptr)) return std::nullopt;
    Values values;
    const auto group = plainGroup(bytes, values.hasGroup);
    if (!group) return std::nullopt;
    if (!values.hasGroup) return values;
    const PlainValues keys(*group);
    const bool plain = keys.string("Type", values.type) && keys.localeString("Name", values.name) &&
                       keys.localeString("Icon", values.icon) && keys.string("X-AppImage-Version", values.version) &&
                       keys.string("TryExec", values.tryExec) && keys.string("Exec", values.exec) &&
                       keys.string("X-Flatpak", values.flatpak) && keys.string("X-SnapInstanceName", values.snap) &&
                       keys.list("MimeType", values.mimeTypes) && keys.list("OnlyShowIn", values.onlyShowIn) &&
                       keys.list("NotShowIn", values.notShowIn);
    if (!plain) return std::nullopt;
    values.hasOnlyShowIn = keys.has("OnlyShowIn");
    values.terminal = keys.boolean("Terminal");
    values.hidden = keys.boolean("Hidden");
    values.noDisplay = keys.boolean("NoDisplay");
    return values;
}

std::optional<Values> read(std::string_view bytes) {
    if (auto values = readPlain(bytes)) return values;
    return readWithGLib(bytes);
}

}  // namespace vantorel::DesktopEntryKeys
