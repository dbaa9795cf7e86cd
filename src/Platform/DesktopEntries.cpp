#include "Platform/DesktopEntries.h"

#include "Platform/DesktopEntryKeys.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <unordered_set>
#include <thread>
#include <unordered_map>

namespace vantorel::DesktopEntries {
namespace {

namespace fs = std::filesystem;

// Desktop entries are a few kilobytes; a huge file is not one.
constexpr std::size_t maximumEntryBytes = 1024 * 1024;
// At most this many threads read one listing, each given this many entries
// at least: a short listing is read on the caller's thread alone.
constexpr std::size_t readingThreads = 4;
constexpr std::size_t entriesPerThread = 64;
constexpr std::string_view desktopSuffix = ".desktop";

// A GLib string, taken over and freed.
std::string taken(gchar* text) {
    if (!text) return {};
    std::string value(text);
    g_free(text);
    return value;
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

// The programs of one listing, each looked up once: many entries start the
// same program ("flatpak", "env", one program's several entries), and a
// PATH look-up tries every PATH folder in turn.
class Programs {
public:
    // The answer stays where it is for the listing's life: the map's
    // nodes never move.
    const std::optional<fs::path>& find(const std::string& word) {
        static const std::optional<fs::path> none;
        if (word.empty()) return none;
        {
            std::lock_guard lock(mutex_);
            if (const auto known = found_.find(word); known != found_.end()) return known->second;
        }
        auto path = programPath(word);
        std::lock_guard lock(mutex_);
        return found_.emplace(word, std::move(path)).first->second;
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::optional<fs::path>> found_;
};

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
bool showsInSession(const DesktopEntryKeys::Values& values, const std::vector<std::string>& desktops) {
    const auto& only = values.onlyShowIn;
    const auto& never = values.notShowIn;
    for (const auto& desktop : desktops) {
        if (std::find(only.begin(), only.end(), desktop) != only.end()) return true;
        if (std::find(never.begin(), never.end(), desktop) != never.end()) return false;
    }
    return !values.hasOnlyShowIn;
}

// The words of Exec, unquoted as the desktop's parser does.
std::vector<std::string> execWords(const std::string& exec) {
    std::vector<std::string> words;
    // Without quotes, escapes or a comment, words are what lies between
    // blanks, and GLib's shell parser would say the same.
    if (exec.find_first_of("\"'\\#") == std::string::npos) {
        for (std::size_t at = exec.find_first_not_of(" \t\n"); at != std::string::npos;
             at = exec.find_first_not_of(" \t\n", at)) {
            const auto end = exec.find_first_of(" \t\n", at);
            words.push_back(exec.substr(at, end - at));
            at = end;
        }
        return words;
    }
    gint count = 0;
    gchar** parsed = nullptr;
    if (exec.empty() || !g_shell_parse_argv(exec.c_str(), &count, &parsed, nullptr)) return words;
    for (gint k = 0; k < count; ++k) words.emplace_back(parsed[k]);
    g_strfreev(parsed);
    return words;
}

// Options by which a browser opens one site as an app of its own.
constexpr std::string_view webAppOptions[] = {"--app=", "--app-id="};

// "scheme://…", the scheme as URIs spell it.
bool isURI(std::string_view word) {
    const auto colon = word.find("://");
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(word[0])))
        return false;
    return std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// The first argument that names what the entry opens.
std::string targetOf(const std::vector<std::string>& words) {
    for (std::size_t k = 1; k < words.size(); ++k) {
        const std::string_view word = words[k];
        if (isURI(word)) return words[k];
        for (const auto option : webAppOptions)
            if (word.starts_with(option) && word.size() > option.size()) return words[k];
    }
    return {};
}

// The whole file, read into `buffer`, which one reading thread keeps for
// every entry it reads: no allocation per file, and one open and one read
// for an entry shorter than the buffer (a regular file's read falls short
// only at its end). A FIFO or device named like an entry never blocks the
// listing: it is opened without waiting and read as it is.
std::optional<std::string_view> readInto(const fs::path& path, std::string& buffer) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    if (buffer.size() < 16 * 1024) buffer.resize(16 * 1024);
    std::size_t used = 0;
    for (;;) {
        if (used == buffer.size()) buffer.resize(std::min(buffer.size() * 2, maximumEntryBytes + 1));
        const auto wanted = buffer.size() - used;
        const auto count = ::read(fd, buffer.data() + used, wanted);
        if (count < 0 && errno == EINTR) continue;
        if (count > 0) used += static_cast<std::size_t>(count);
        if (count <= 0 || static_cast<std::size_t>(count) < wanted || used > maximumEntryBytes) {
            ::close(fd);
            if (count < 0 || used > maximumEntryBytes) return std::nullopt;
            return std::string_view(buffer.data(), used);
        }
    }
}

std::optional<Entry> entryFrom(DesktopEntryKeys::Values&& values, fs::path path, std::string id,
                               const std::vector<std::string>& desktops, Programs& programs) {
    if (!values.hasGroup || values.type != "Application" || values.name.empty()) return std::nullopt;
    Entry entry;
    entry.id = std::move(id);
    entry.file = std::move(path);
    entry.name = std::move(values.name);
    entry.mimeTypes = std::move(values.mimeTypes);
    entry.icon = std::move(values.icon);
    entry.version = std::move(values.version);
    const auto& tryExecProgram = programs.find(values.tryExec);
    const auto words = execWords(values.exec);
    const auto& program = programs.find(words.empty() ? std::string() : words.front());
    entry.program = values.tryExec.empty() ? program : tryExecProgram;
    entry.target = targetOf(words);
    entry.flatpak = std::move(values.flatpak);
    entry.snap = std::move(values.snap);
    entry.terminal = values.terminal;
    entry.hidden = values.hidden;
    entry.noDisplay = values.noDisplay;
    // As the desktop's menu (GDesktopAppInfo) decides: a missing TryExec or
    // Exec program, Hidden, NoDisplay or another desktop's entry is not shown.
    entry.shown = (values.tryExec.empty() || tryExecProgram) && (values.exec.empty() || program) && !entry.hidden &&
                  !entry.noDisplay && showsInSession(values, desktops);
    return entry;
}

std::optional<Entry> readEntry(fs::path path, std::string id, const std::vector<std::string>& desktops,
                               Programs& programs, std::string& buffer) {
    const auto bytes = readInto(path, buffer);
    if (!bytes) return std::nullopt;
    auto values = DesktopEntryKeys::read(*bytes);
    if (!values) return std::nullopt;
    return entryFrom(std::move(*values), std::move(path), std::move(id), desktops, programs);
}

// The names below `folder` ("sub/x.desktop") of the files ending in
// ".desktop", subfolders read too (links to folders are not followed).
void desktopFilesBelow(const std::string& folder, const std::string& prefix, std::vector<std::string>& names) {
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return;
    while (const dirent* item = ::readdir(listing)) {
        const std::string_view name = item->d_name;
        if (name == "." || name == "..") continue;
        bool isFolder = item->d_type == DT_DIR;
        if (item->d_type == DT_UNKNOWN) {
            struct stat info {};
            isFolder =
                ::fstatat(::dirfd(listing), item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        }
        if (isFolder)
            desktopFilesBelow(folder + "/" + item->d_name, prefix + item->d_name + "/", names);
        else if (name.size() > desktopSuffix.size() && name.ends_with(desktopSuffix))
            names.push_back(prefix + item->d_name);
    }
    ::closedir(listing);
}

// Path order, component by component: "a/b" comes before "a-b".
bool isBeforeInPathOrder(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
        return rank(x) < rank(y);
    });
}

// Reads `count` entries, `source(at)` giving the path and id of each: a
// desktop holds hundreds to thousands of entries, each a small file to open
// and parse, so a few threads read them side by side, in any order, each
// program looked up once for all of them. The answers keep the order.
template <typename Source>
std::vector<std::optional<Entry>> readSideBySide(std::size_t count, const Source& source) {
    const auto desktops = currentDesktops();
    Programs programs;
    std::vector<std::optional<Entry>> read(count);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        std::string buffer;
        for (std::size_t at; (at = next.fetch_add(1)) < count;) {
            auto [path, id] = source(at);
            read[at] = readEntry(std::move(path), std::move(id), desktops, programs, buffer);
        }
    };
    const auto helpers = std::min<std::size_t>(readingThreads - 1, count / entriesPerThread);
    {
        std::vector<std::jthread> threads;
        for (std::size_t k = 0; k < helpers; ++k) threads.emplace_back(work);
        work();
    }
    return read;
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

std::string launchTarget(const std::string& exec) {
    return targetOf(execWords(exec));
}

std::optional<Entry> readAny(const fs::path& file, std::string id) {
    Programs programs;
    std::string buffer;
    return readEntry(file, std::move(id), currentDesktops(), programs, buffer);
}

std::optional<Entry> read(const fs::path& file, std::string id) {
    auto entry = readAny(file, std::move(id));
    if (!entry || entry->hidden || entry->noDisplay) return std::nullopt;
    return entry;
}

std::vector<std::optional<Entry>> readEach(std::vector<std::pair<fs::path, std::string>> files) {
    return readSideBySide(files.size(), [&](std::size_t at) { return std::move(files[at]); });
}

namespace {

std::vector<Entry> entriesOf(const std::vector<fs::path>& applicationFolders, bool withShadowed) {
    // Each folder is walked on a thread of its own; the first folder that
    // has an id still decides, even when it hides it.
    std::vector<std::vector<std::string>> names(applicationFolders.size());
    const auto walk = [&](std::size_t k) {
        desktopFilesBelow(applicationFolders[k].native(), {}, names[k]);
        std::sort(names[k].begin(), names[k].end(), isBeforeInPathOrder);
    };
    {
        std::vector<std::jthread> walkers;
        for (std::size_t k = 1; k < applicationFolders.size(); ++k) walkers.emplace_back(walk, k);
        if (!applicationFolders.empty()) walk(0);
    }
    struct File {
        std::size_t folder;
        std::string name;  // below the folder
        std::string id;
        bool shadowed = false;
    };
    std::unordered_set<std::string> seen;
    std::vector<File> files;
    for (std::size_t k = 0; k < applicationFolders.size(); ++k)
        for (auto& name : names[k]) {
            // "sub/x.desktop" has the id "sub-x".
            auto id = name.substr(0, name.size() - desktopSuffix.size());
            std::replace(id.begin(), id.end(), '/', '-');
            const bool shadowed = !seen.insert(id).second;
            if (!shadowed || withShadowed) files.push_back({k, std::move(name), std::move(id), shadowed});
        }
    // Each file's path is made on the thread that reads it.
    auto read = readSideBySide(files.size(), [&](std::size_t at) {
        return std::pair(applicationFolders[files[at].folder] / files[at].name, std::move(files[at].id));
    });
    std::vector<Entry> entries;
    for (std::size_t k = 0; k < read.size(); ++k)
        if (read[k]) {
            read[k]->shadowed = files[k].shadowed;
            entries.push_back(std::move(*read[k]));
        }
    return entries;
}

}  // namespace

std::vector<Entry> all(const std::vector<fs::path>& applicationFolders) {
    return entriesOf(applicationFolders, false);
}

std::vector<Entry> allWithShadowed(const std::vector<fs::path>& applicationFolders) {
    return entriesOf(applicationFolders, true);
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
