#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The keys of a desktop entry's "Desktop Entry" group that an installed-app
// listing needs, read from the file's bytes. Two readers give the same
// values: GLib's key file, the desktop's own parser, and a plain reader that
// takes one pass over the bytes of a file kept to the plain form almost every
// entry has (one key per line, no spaces around "=", simple escapes). The
// plain reader declines any other file, and GLib reads it; a listing of
// thousands of entries then parses each in a fraction of GLib's time.
namespace vantorel::DesktopEntryKeys {

struct Values {
    bool hasGroup = false;  // a "Desktop Entry" group is present
    std::string type;
    std::string name;     // "Name", localized for the session's language
    std::string icon;     // "Icon", localized the same way
    std::string version;  // "X-AppImage-Version"
    std::string tryExec;
    std::string exec;
    std::string flatpak;                 // "X-Flatpak"
    std::string snap;                    // "X-SnapInstanceName"
    std::vector<std::string> mimeTypes;  // empty items left out
    std::vector<std::string> onlyShowIn;
    std::vector<std::string> notShowIn;
    bool hasOnlyShowIn = false;
    bool terminal = false;
    bool hidden = false;
    bool noDisplay = false;

    bool operator==(const Values&) const = default;
};

// GLib's reading: none when GLib cannot load the bytes at all.
std::optional<Values> readWithGLib(std::string_view bytes);
// The plain reading: none when the bytes leave the plain form (GLib must
// read them then). Whatever it answers is what GLib answers.
std::optional<Values> readPlain(std::string_view bytes);
// The plain reading where it applies, else GLib's.
std::optional<Values> read(std::string_view bytes);

}  // namespace vantorel::DesktopEntryKeys
