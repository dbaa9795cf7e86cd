#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

// One location of a result row: where it is and, when known, its size.
struct ScanRowLocation {
    std::filesystem::path url;
    std::optional<std::int64_t> sizeBytes;

    bool operator==(const ScanRowLocation&) const = default;
};

// One entry of a result row's context menu, as a plain value the views turn
// into a menu: a titled action, a titled submenu, or a separator.
struct ScanRowMenuEntry {
    enum class Kind { action, submenu, separator };

    Kind kind = Kind::separator;
    std::string title;
    std::function<void()> handler;          // action only
    std::vector<ScanRowMenuEntry> entries;  // submenu only

    static ScanRowMenuEntry action(std::string title, std::function<void()> handler);
    static ScanRowMenuEntry submenu(std::string title, std::vector<ScanRowMenuEntry> entries);
    static ScanRowMenuEntry separator();
};

namespace FinderReveal {

// What the desktop does for the reveal and copy actions. The application
// installs its bridge to the file manager and clipboard at start-up; until
// one is installed the actions do nothing. Called on the main thread.
class Desktop {
public:
    virtual ~Desktop() = default;
    // Shows the file manager with this (standardized) item selected.
    virtual void reveal(const std::filesystem::path& url) = 0;
    // Replaces the clipboard's contents with plain text.
    virtual void setClipboardText(const std::string& text) = 0;
};

void setDesktop(std::shared_ptr<Desktop> desktop);
std::shared_ptr<Desktop> desktop();

// "Show in Finder" (an action for one location, a submenu for several,
// largest first) then "Copy Path" / "Copy Paths"; nothing for no location.
std::vector<ScanRowMenuEntry> menuEntries(const std::vector<ScanRowLocation>& locations);
// The location's display path, followed by " — " and its size when known
// and at least one byte.
std::string menuTitle(const ScanRowLocation& location);

// Reveals one item in the file manager.
void show(const std::filesystem::path& url);
// Puts the standardized paths on the clipboard, one per line; an empty list
// leaves the clipboard untouched.
void copyPaths(const std::vector<std::filesystem::path>& urls);
// Puts any text on the clipboard.
void copyText(const std::string& text);

}  // namespace FinderReveal
}  // namespace vantorel

template <>
struct std::hash<vantorel::ScanRowLocation> {
    std::size_t operator()(const vantorel::ScanRowLocation& location) const noexcept;
};
