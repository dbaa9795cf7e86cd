#include "Platform/DesktopEntries.h"

#include <gio/gdesktopappinfo.h>

#include <algorithm>
#include <memory>
#include <set>

namespace vantorel::DesktopEntries {
namespace {

namespace fs = std::filesystem;

constexpr const char* mainGroup = "Desktop Entry";

template <typename T, void (*Free)(T*)>
struct Freeing {
    void operator()(T* value) const {
        if (value) Free(value);
    }
};
using KeyFile = std::unique_ptr<GKeyFile, Freeing<GKeyFile, g_key_file_free>>;
void unrefObject(GDesktopAppInfo* info) {
    g_object_unref(info);
}
using AppInfo = std::unique_ptr<GDesktopAppInfo, Freeing<GDesktopAppInfo, unrefObject>>;

// A GLib string, taken over and freed.
std::string taken(gchar* text) {
    if (!text) return {};
    std::string value(text);
    g_free(text);
    return value;
}

std::string stringValue(GKeyFile* file, const char* key) {
    return taken(g_key_file_get_string(file, mainGroup, key, nullptr));
}

bool booleanValue(GKeyFile* file, const char* key) {
    return g_key_file_get_boolean(file, mainGroup, key, nullptr) != FALSE;
}

// A bare name is looked up by PATH, as the desktop starts it.
std::optional<fs::path> programPath(const std::string& word) {
    if (word.empty()) return std::nullopt;
    if (auto found = taken(g_find_program_in_path(word.c_str())); !found.empty()) return fs::path(found);
    return std::nullopt;
}

std::optional<fs::path> entryProgram(GKeyFile* file) {
    if (const auto tryExec = stringValue(file, "TryExec"); !tryExec.empty()) return programPath(tryExec);
    const auto exec = stringValue(file, "Exec");
    gint count = 0;
    gchar** words = nullptr;
    if (exec.empty() || !g_shell_parse_argv(exec.c_str(), &count, &words, nullptr)) return std::nullopt;
    const std::string first = count > 0 ? words[0] : "";
    g_strfreev(words);
    return programPath(first);
}

std::vector<std::string> mimeTypesOf(GKeyFile* file) {
    std::vector<std::string> types;
    gsize count = 0;
    gchar** list = g_key_file_get_string_list(file, mainGroup, "MimeType", &count, nullptr);
    for (gsize i = 0; i < count; ++i)
        if (list[i][0] != '\0') types.emplace_back(list[i]);
    g_strfreev(list);
    return types;
}

std::optional<Entry> readEntry(const fs::path& path, std::string id) {
    KeyFile file(g_key_file_new());
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
    if (!g_key_file_has_group(file.get(), mainGroup) || stringValue(file.get(), "Type") != "Application")
        return std::nullopt;
    Entry entry;
    entry.id = std::move(id);
    entry.file = path;
    entry.name = taken(g_key_file_get_locale_string(file.get(), mainGroup, "Name", nullptr, nullptr));
    if (entry.name.empty()) return std::nullopt;
    entry.mimeTypes = mimeTypesOf(file.get());
    entry.icon = taken(g_key_file_get_locale_string(file.get(), mainGroup, "Icon", nullptr, nullptr));
    entry.version = stringValue(file.get(), "X-AppImage-Version");
    entry.program = entryProgram(file.get());
    entry.flatpak = stringValue(file.get(), "X-Flatpak");
    entry.snap = stringValue(file.get(), "X-SnapInstanceName");
    entry.terminal = booleanValue(file.get(), "Terminal");
    entry.hidden = booleanValue(file.get(), "Hidden");
    entry.noDisplay = booleanValue(file.get(), "NoDisplay");
    // GLib refuses an entry whose TryExec or Exec program is missing, and
    // answers the session's OnlyShowIn/NotShowIn.
    if (AppInfo info{g_desktop_app_info_new_from_keyfile(file.get())})
        entry.shown = !g_desktop_app_info_get_is_hidden(info.get()) && g_app_info_should_show(G_APP_INFO(info.get()));
    return entry;
}

std::vector<fs::path> desktopFilesBelow(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".desktop") files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

bool Entry::declares(std::string_view mimeType) const {
    return std::find(mimeTypes.begin(), mimeTypes.end(), mimeType) != mimeTypes.end();
}

std::string fileID(const fs::path& file, const fs::path& folder) {
    auto id = file.lexically_relative(folder).replace_extension().string();
    std::replace(id.begin(), id.end(), '/', '-');
    return id;
}

std::optional<Entry> readAny(const fs::path& file, std::string id) {
    return readEntry(file, std::move(id));
}

std::optional<Entry> read(const fs::path& file, std::string id) {
    auto entry = readEntry(file, std::move(id));
    if (!entry || entry->hidden || entry->noDisplay) return std::nullopt;
    return entry;
}

std::vector<Entry> all(const std::vector<fs::path>& applicationFolders) {
    std::set<std::string> seen;
    std::vector<Entry> entries;
    for (const auto& folder : applicationFolders)
        for (const auto& file : desktopFilesBelow(folder)) {
            auto id = fileID(file, folder);
            // The first folder that has the id decides, even when it hides it.
            if (!seen.insert(id).second) continue;
            if (auto entry = readEntry(file, std::move(id))) entries.push_back(std::move(*entry));
        }
    return entries;
}

std::vector<Entry> installed(const fs::path& dataHome, const std::vector<fs::path>& dataDirs) {
    std::vector<fs::path> folders{dataHome / "applications"};
    for (const auto& folder : dataDirs) folders.push_back(folder / "applications");
    std::vector<Entry> entries;
    for (auto& entry : all(folders))
        if (!entry.hidden && !entry.noDisplay) entries.push_back(std::move(entry));
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
    return entries;
}

}  // namespace vantorel::DesktopEntries
