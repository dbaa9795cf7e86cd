#include "Platform/DesktopEntries.h"

#include "Platform/FileBytes.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <thread>

namespace vantorel::DesktopEntries {
namespace {

namespace fs = std::filesystem;

constexpr const char* mainGroup = "Desktop Entry";
// Desktop entries are a few kilobytes; a huge file is not one.
constexpr std::size_t maximumEntryBytes = 1024 * 1024;
// At most this many threads read one listing, each given this many entries
// at least: a short listing is read on the caller's thread alone.
constexpr std::size_t readingThreads = 4;
constexpr std::size_t entriesPerThread = 64;

template <typename T, void (*Free)(T*)>
struct Freeing {
    void operator()(T* value) const {
        if (value) Free(value);
    }
};
using KeyFile = std::unique_ptr<GKeyFile, Freeing<GKeyFile, g_key_file_free>>;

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
    if (word.front() == '/') {
        // One stat, as GLib's own test: a plain file with an execute bit.
        struct stat info {};
        if (::stat(word.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0)
            return fs::path(word);
        return std::nullopt;
    }
    if (auto found = taken(g_find_program_in_path(word.c_str())); !found.empty()) return fs::path(found);
    return std::nullopt;
}

std::vector<std::string> stringList(GKeyFile* file, const char* key) {
    std::vector<std::string> items;
    gsize count = 0;
    gchar** list = g_key_file_get_string_list(file, mainGroup, key, &count, nullptr);
    for (gsize i = 0; i < count; ++i)
        if (list[i][0] != '\0') items.emplace_back(list[i]);
    g_strfreev(list);
    return items;
}

// The session's desktops ($XDG_CURRENT_DESKTOP, "GNOME:Unity"), read once
// per listing.
std::vector<std::string> currentDesktops() {
    std::vector<std::string> desktops;
    const char* value = g_getenv("XDG_CURRENT_DESKTOP");
    if (!value) return desktops;
    gchar** names = g_strsplit(value, ":", -1);
    for (gchar** name = names; *name; ++name)
        if (**name) desktops.emplace_back(*name);
    g_strfreev(names);
    return desktops;
}

// OnlyShowIn and NotShowIn as GLib judges them: the first of the session's
// desktops named in either list decides; with none named, an entry shows
// unless it lists OnlyShowIn.
bool showsInSession(GKeyFile* file, const std::vector<std::string>& desktops) {
    const auto only = stringList(file, "OnlyShowIn");
    const auto never = stringList(file, "NotShowIn");
    for (const auto& desktop : desktops) {
        if (std::find(only.begin(), only.end(), desktop) != only.end()) return true;
        if (std::find(never.begin(), never.end(), desktop) != never.end()) return false;
    }
    return !g_key_file_has_key(file, mainGroup, "OnlyShowIn", nullptr);
}

// The first word of Exec, unquoted as the desktop's parser does.
std::optional<fs::path> execProgram(GKeyFile* file) {
    const auto exec = stringValue(file, "Exec");
    gint count = 0;
    gchar** words = nullptr;
    if (exec.empty() || !g_shell_parse_argv(exec.c_str(), &count, &words, nullptr)) return std::nullopt;
    const std::string first = count > 0 ? words[0] : "";
    g_strfreev(words);
    return programPath(first);
}

std::optional<Entry> readEntry(const fs::path& path, std::string id, const std::vector<std::string>& desktops) {
    // Read in one go: an entry is small, and a listing reads thousands.
    const auto bytes = readFileBytes(path.string(), maximumEntryBytes);
    if (!bytes) return std::nullopt;
    KeyFile file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), bytes->data(), bytes->size(), G_KEY_FILE_NONE, nullptr))
        return std::nullopt;
    if (!g_key_file_has_group(file.get(), mainGroup) || stringValue(file.get(), "Type") != "Application")
        return std::nullopt;
    Entry entry;
    entry.id = std::move(id);
    entry.file = path;
    entry.name = taken(g_key_file_get_locale_string(file.get(), mainGroup, "Name", nullptr, nullptr));
    if (entry.name.empty()) return std::nullopt;
    entry.mimeTypes = stringList(file.get(), "MimeType");
    entry.icon = taken(g_key_file_get_locale_string(file.get(), mainGroup, "Icon", nullptr, nullptr));
    entry.version = stringValue(file.get(), "X-AppImage-Version");
    const auto tryExec = stringValue(file.get(), "TryExec");
    const auto tryExecProgram = programPath(tryExec);
    const auto program = execProgram(file.get());
    entry.program = tryExec.empty() ? program : tryExecProgram;
    entry.flatpak = stringValue(file.get(), "X-Flatpak");
    entry.snap = stringValue(file.get(), "X-SnapInstanceName");
    entry.terminal = booleanValue(file.get(), "Terminal");
    entry.hidden = booleanValue(file.get(), "Hidden");
    entry.noDisplay = booleanValue(file.get(), "NoDisplay");
    // As the desktop's menu (GDesktopAppInfo) decides: a missing TryExec or
    // Exec program, Hidden, NoDisplay or another desktop's entry is not shown.
    const bool hasExec = !stringValue(file.get(), "Exec").empty();
    entry.shown = (tryExec.empty() || tryExecProgram) && (!hasExec || program) && !entry.hidden && !entry.noDisplay &&
                  showsInSession(file.get(), desktops);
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
    return readEntry(file, std::move(id), currentDesktops());
}

std::optional<Entry> read(const fs::path& file, std::string id) {
    auto entry = readAny(file, std::move(id));
    if (!entry || entry->hidden || entry->noDisplay) return std::nullopt;
    return entry;
}

std::vector<Entry> all(const std::vector<fs::path>& applicationFolders) {
    std::set<std::string> seen;
    std::vector<std::pair<fs::path, std::string>> files;
    for (const auto& folder : applicationFolders)
        for (auto& file : desktopFilesBelow(folder)) {
            auto id = fileID(file, folder);
            // The first folder that has the id decides, even when it hides it.
            if (seen.insert(id).second) files.emplace_back(std::move(file), std::move(id));
        }
    // A desktop holds hundreds to thousands of entries, each a small file to
    // open and parse: a few threads read them side by side, in any order,
    // and the listing keeps folder order.
    const auto desktops = currentDesktops();
    std::vector<std::optional<Entry>> read(files.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t at; (at = next.fetch_add(1)) < files.size();)
            read[at] = readEntry(files[at].first, files[at].second, desktops);
    };
    const auto helpers = std::min<std::size_t>(readingThreads - 1, files.size() / entriesPerThread);
    {
        std::vector<std::jthread> threads;
        for (std::size_t k = 0; k < helpers; ++k) threads.emplace_back(work);
        work();
    }
    std::vector<Entry> entries;
    for (auto& entry : read)
        if (entry) entries.push_back(std::move(*entry));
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
