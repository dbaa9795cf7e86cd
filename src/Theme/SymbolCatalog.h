#pragma once

#include <QString>

#include <optional>
#include <span>
#include <string_view>

namespace vantorel::theme {

// The interface names its symbols by the platform symbol names the screens
// were drawn with ("checkmark.circle.fill", "cup.and.saucer"). Here they are
// glyphs of the Material Icons font (Apache 2.0) that Debian ships as
// fonts-material-design-icons-iconfont.
namespace SymbolCatalog {

struct Entry {
    std::string_view name;
    char32_t codepoint;
};

std::span<const Entry> entries();

// The glyph's code point, or none for a name the catalog does not know.
std::optional<char32_t> codepoint(std::string_view name);

// The text to draw for `name` in `fontFamily()`: the mapped glyph, or a
// broken-image glyph so a missing mapping shows on screen instead of
// vanishing. Without the icon font it is a plain white square.
QString glyph(std::string_view name);

// The family of the loaded icon font; empty when the font is not installed.
// Loads the font file on first use (needs a running QGuiApplication).
QString fontFamily();

// Where the icon font file is looked for, in order.
QStringList fontFileCandidates();

}  // namespace SymbolCatalog
}  // namespace vantorel::theme
