#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The applications of a freedesktop.org desktop, as their desktop entries
// describe them, read with the desktop's own parser (GLib): localized keys
// for the session's language, value escapes, Exec quoting and TryExec. The
// "applications" folders of the data home come first, then those of each
// data folder; the first file with an id wins, even when it hides the id.
namespace vantorel::DesktopEntries {

struct Entry {
    std::string id;              // the desktop file id without ".desktop" ("org.gnome.Nautilus")
    std::filesystem::path file;  // the .desktop file that won
    std::string name;            // "Name", localized for the session's language
    std::vector<std::string> mimeTypes;
    std::string icon;     // "Icon": a theme name or an absolute file
    std::string version;  // the packager's version ("X-AppImage-Version"), when given
    // The program the entry starts: "TryExec", else the first word of "Exec",
    // looked up by PATH when it is a bare name. None when it is not found.
    std::optional<std::filesystem::path> program;
    // What the entry opens with its program, when it names something of its
    // own: a URI ("steam://rungameid/440") or a web app ("--app=…",
    // "--app-id=…"). Such an entry is a launcher, not the program's own entry.
    std::string target;
    std::string flatpak;  // "X-Flatpak": the Flatpak id of an exported entry
    std::string snap;     // "X-SnapInstanceName": the Snap of an exported entry
    bool terminal = false;
    bool hidden = false;     // "Hidden": the entry was deleted
    bool noDisplay = false;  // "NoDisplay": not for menus (a helper, a handler)
    // The desktop would offer it in its menu: not "Hidden", not "NoDisplay",
    // shown in this session's desktop ("OnlyShowIn"/"NotShowIn"), and its
    // TryExec and Exec programs exist.
    bool shown = false;
    // An earlier folder's file of the same id hides this one.
    bool shadowed = false;

    bool declares(std::string_view mimeType) const;
    bool operator==(const Entry&) const = default;
};

// Every visible application entry of the data home and data folders of
// `dataHome` and `dataDirs` ("Hidden" and "NoDisplay" ones left out), sorted by id.
std::vector<Entry> installed(const std::filesystem::path& dataHome, const std::vector<std::filesystem::path>& dataDirs);
// The same folders' application entries that were not hidden by an earlier
// copy of their id, hidden or not, in folder order.
std::vector<Entry> all(const std::vector<std::filesystem::path>& applicationFolders);
// The same, with the files an earlier copy of their id hides, marked
// `shadowed`: a user's own copy of an entry hides the packaged one, and the
// packaged app is still installed.
std::vector<Entry> allWithShadowed(const std::vector<std::filesystem::path>& applicationFolders);
// One desktop file, read as it lies ("Name[fr]" wins over "Name" when the
// session's language is French). None when it is no visible application.
std::optional<Entry> read(const std::filesystem::path& file, std::string id);
// The same, hidden entries included: none only for a file that is no
// application entry at all (unreadable, another type, no name).
std::optional<Entry> readAny(const std::filesystem::path& file, std::string id);

// Several desktop files, each read as `readAny` reads one (paired with its
// id), side by side; the answers in the files' order.
std::vector<std::optional<Entry>> readEach(std::vector<std::pair<std::filesystem::path, std::string>> files);

// The desktop file id of a file below an "applications" folder: its path
// below the folder with "/" as "-", without ".desktop".
std::string fileID(const std::filesystem::path& file, const std::filesystem::path& folder);

// The target of an Exec line (see `Entry::target`); empty when it names none.
std::string launchTarget(const std::string& exec);

}  // namespace vantorel::DesktopEntries
