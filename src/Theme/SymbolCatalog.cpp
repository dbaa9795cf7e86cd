/*
 * Maps symbol names to characters of an icon font and finds that font on disk. glyph ties the
 * parts together: it asks fontFamily whether a font was loaded, looks the name up through
 * codepoint, and has a placeholder for a failure of either. fontFamily runs loadFontFamily once,
 * which tries the files from fontFileCandidates in order, and keeps the result for the rest of the
 * run. The mapped code points lie in Unicode's private use area, so text from glyph shows the
 * intended symbol only when drawn in the family from fontFamily.
 */
#include "Theme/SymbolCatalog.h"

#include <QFile>
#include <QFontDatabase>
#include <QStandardPaths>

#include <algorithm>
#include <array>

#include "Platform/Log.h"

namespace vantorel::theme::SymbolCatalog {
namespace {

// Stands in for a name that has no entry. It is itself a glyph of the icon font, so it can only
// serve while that font is loaded.
constexpr char32_t kMissingSymbol = 0xe3ad;      // broken_image
// Used when there is no icon font at all, so it must be an ordinary Unicode character. It fits one
// UTF-16 unit, which is what a single QChar can hold.
constexpr char16_t kNoFontFallback = u'\u25A1';  // white square, in every text font

// Relative to a data directory and without a leading slash, because fontFileCandidates puts the
// directory and separator in front. It is read as Latin-1, so it should stay plain ASCII.
constexpr auto kRelativeFontPath = "fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// Symbol name, glyph (Material icon name in the comment). Outline and filled
// names share a glyph where the font has only one form.
constexpr std::array kEntries = std::to_array<Entry>({
    {"app", 0xe5c3},                                      // apps
    {"app.fill", 0xe5c3},                                 // apps
    {"app.badge", 0xe004},                                // notification_important
    {"app.badge.fill", 0xe004},                           // notification_important
    {"app.dashed", 0xe3c2},                               // crop_free
    {"archivebox", 0xe149},                               // archive
    {"arrow.clockwise", 0xe5d5},                          // refresh
    {"arrow.clockwise.circle.fill", 0xf053},              // restart_alt
    {"arrow.down.circle", 0xf181},                        // arrow_circle_down
    {"arrow.forward", 0xe5c8},                            // arrow_forward
    {"arrow.up.arrow.down", 0xe8d5},                      // swap_vert
    {"arrow.up.forward", 0xf1e1},                         // north_east
    {"arrow.up.forward.circle", 0xe89e},                  // open_in_new
    {"bag", 0xf1cc},                                      // shopping_bag
    {"bell", 0xe7f5},                                     // notifications_none
    {"bolt", 0xea0b},                                     // bolt
    {"bolt.fill", 0xea0b},                                // bolt
    {"bolt.badge.clock", 0xe855},                         // alarm
    {"bolt.horizontal", 0xec1c},                          // electric_bolt
    {"bubble.left.and.bubble.right", 0xe0bf},             // forum
    {"bubble.left.and.bubble.right.fill", 0xe0bf},        // forum
    {"calendar", 0xe935},                                 // calendar_today
    {"camera.viewfinder", 0xe412},                        // photo_camera
    {"chart.pie", 0xe6c4},                                // pie_chart
    {"checkmark", 0xe5ca},                                // check
    {"checkmark.circle", 0xe92d},                         // check_circle_outline
    {"checkmark.circle.fill", 0xe86c},                    // check_circle
    {"checkmark.seal.fill", 0xef76},                      // verified
    {"chevron.down", 0xe5cf},                             // expand_more
    {"chevron.left", 0xe5cb},                             // chevron_left
    {"chevron.right", 0xe5cc},                            // chevron_right
    {"chevron.up", 0xe5ce},                               // expand_less
    {"chevron.left.forwardslash.chevron.right", 0xe86f},  // code
    {"circle", 0xe836},                                   // radio_button_unchecked
    {"clock", 0xe8b5},                                    // schedule
    {"clock.arrow.circlepath", 0xe889},                   // history
    {"clock.badge.xmark", 0xf17d},                        // history_toggle_off
    {"cpu", 0xe322},                                      // memory
    {"cup.and.saucer", 0xefef},                           // coffee
    {"desktopcomputer", 0xe30b},                          // desktop_mac
    {"doc", 0xe873},                                      // description
    {"doc.fill", 0xe873},                                 // description
    {"doc.on.doc", 0xe14d},                               // content_copy
    {"doc.richtext", 0xe415},                             // picture_as_pdf
    {"doc.text", 0xef42},                                 // article
    {"doc.text.magnifyingglass", 0xe880},                 // find_in_page
    {"doc.viewfinder", 0xe5fa},                           // document_scanner
    {"ellipsis", 0xe5d3},                                 // more_horiz
    {"exclamationmark", 0xe645},                          // priority_high
    {"exclamationmark.circle.fill", 0xe000},              // error
    {"exclamationmark.triangle", 0xf083},                 // warning_amber
    {"exclamationmark.triangle.fill", 0xe002},            // warning
    {"externaldrive", 0xe1db},                            // storage
    {"externaldrive.fill", 0xe1db},                       // storage
    {"externaldrive.badge.checkmark", 0xe1db},            // storage; its user draws the badge
    {"eye", 0xe8f4},                                      // visibility
    {"eye.fill", 0xe8f4},                                 // visibility
    {"film", 0xe02c},                                     // movie
    {"filemenu.and.selection", 0xe9bd},                   // menu_open
    {"folder", 0xe2c8},                                   // folder_open
    {"folder.fill", 0xe2c7},                              // folder
    {"folder.badge.plus", 0xe2cc},                        // create_new_folder
    {"gamecontroller", 0xea28},                           // sports_esports
    {"gamecontroller.fill", 0xea28},                      // sports_esports
    {"gearshape", 0xe8b8},                                // settings
    {"gearshape.fill", 0xe8b8},                           // settings
    {"globe", 0xe894},                                    // language
    {"globe.fill", 0xe894},                               // language
    {"hammer", 0xe869},                                   // build
    {"hammer.fill", 0xe869},                              // build
    {"hand.point.left.fill", 0xe764},                     // back_hand
    {"hand.raised", 0xe925},                              // pan_tool
    {"hand.raised.fill", 0xe925},                         // pan_tool
    {"house", 0xe88a},                                    // home
    {"icloud", 0xe2c2},                                   // cloud_queue
    {"icloud.slash", 0xe2c1},                             // cloud_off
    {"internaldrive", 0xe161},                            // save
    {"internaldrive.fill", 0xe161},                       // save
    {"ipad.and.iphone", 0xe1b1},                          // devices
    {"iphone", 0xe32c},                                   // smartphone
    {"key", 0xe0da},                                      // vpn_key
    {"keyboard", 0xe312},                                 // keyboard
    {"ladybug.fill", 0xe868},                             // bug_report
    {"largecircle.fill.circle", 0xe837},                  // radio_button_checked
    {"list.bullet", 0xe241},                              // format_list_bulleted
    {"list.bullet.rectangle", 0xe0ee},                    // list_alt
    {"lock", 0xe899},                                     // lock_outline
    {"lock.fill", 0xe897},                                // lock
    {"lock.open", 0xe898},                                // lock_open
    {"lock.shield", 0xef3d},                              // admin_panel_settings
    {"lock.shield.fill", 0xef3d},                         // admin_panel_settings
    {"magnifyingglass", 0xe8b6},                          // search
    {"memorychip", 0xe322},                               // memory
    {"minus", 0xe15b},                                    // remove
    {"minus.circle.fill", 0xe15c},                        // remove_circle
    {"music.note", 0xe405},                               // music_note
    {"network", 0xeb2f},                                  // lan
    {"paintbrush.fill", 0xe3ae},                          // brush
    {"paintbrush.pointed", 0xe3ae},                       // brush
    {"person.badge.key.fill", 0xf02e},                    // manage_accounts
    {"photo", 0xe410},                                    // photo
    {"play.rectangle", 0xf06a},                           // smart_display
    {"power", 0xe8ac},                                    // power_settings_new
    {"questionmark.circle", 0xe8fd},                      // help_outline
    {"questionmark.circle.fill", 0xe887},                 // help
    {"questionmark.folder", 0xeb83},                      // folder_off
    {"rosette", 0xea3f},                                  // military_tech
    {"shield", 0xe9e0},                                   // shield
    {"shield.fill", 0xe9e0},                              // shield
    {"shield.lefthalf.filled", 0xe32a},                   // security
    {"shippingbox", 0xe1a1},                              // inventory_2
    {"shippingbox.fill", 0xe1a1},                         // inventory_2
    {"slider.horizontal.3", 0xe429},                      // tune
    {"sparkle", 0xe65f},                                  // auto_awesome
    {"sparkles", 0xe65f},                                 // auto_awesome
    {"sparkle.magnifyingglass", 0xf02f},                  // manage_search
    {"square.grid.2x2", 0xe9b0},                          // grid_view
    {"square.grid.2x2.fill", 0xe9b0},                     // grid_view
    {"square.on.square", 0xe3e0},                         // filter_none
    {"square.stack.3d.up", 0xe53b},                       // layers
    {"stop.fill", 0xe047},                                // stop
    {"terminal", 0xeb8e},                                 // terminal
    {"terminal.fill", 0xeb8e},                            // terminal
    {"trash", 0xe92e},                                    // delete_outline
    {"trash.fill", 0xe872},                               // delete
    {"tray.full", 0xe156},                                // inbox
    {"tray.full.fill", 0xe156},                           // inbox
    {"video", 0xe04b},                                    // videocam
    {"waveform", 0xe1b8},                                 // graphic_eq
    {"waveform.path", 0xe1b8},                            // graphic_eq
    {"wrench.and.screwdriver", 0xf10b},                   // handyman
    {"xmark", 0xe5cd},                                    // close
    {"xmark.circle.fill", 0xe5c9},                        // cancel
    {"info.circle", 0xe88f},                              // info_outline
    {"apple.logo", 0xe320},                               // laptop_mac
});

// Registers the first candidate that yields a font family and returns that family's name. A file
// that is absent or cannot be loaded does not end the search; the next candidate gets its turn.
// Call it through fontFamily, which keeps the result, since each call would search and register
// again.
QString loadFontFamily() {
    for (const QString& path : fontFileCandidates()) {
        // Skipping absent files here leaves addApplicationFont to deal only with files that are
        // really there.
        if (!QFile::exists(path)) continue;
        // The font is registered for this process only, so nothing is installed on the system. Qt
        // answers -1 when it cannot load the file.
        const int id = QFontDatabase::addApplicationFont(path);
        // A negative id names no font, so it becomes an empty list and takes the same path as a
        // font without families.
        const QStringList families = id < 0 ? QStringList{} : QFontDatabase::applicationFontFamilies(id);
        // A font file may report several families; the first is enough to select the font when
        // drawing.
        if (!families.isEmpty()) return families.first();
    }
    // Reached when no candidate gave a family, whether the files were absent or failed to load. As
    // fontFamily caches the outcome, this is logged once per run, not once per symbol.
    logf("Theme", "the Material Icons font is not installed; symbols show as squares");
    // The empty name is the signal for failure: glyph tests for it and switches to the white
    // square.
    return {};
}

}  // namespace

// A view of the static table, valid for the whole run. Several names can share a code point, as
// app and app.fill do with 0xe5c3, so a glyph cannot be traced back to a single name.
std::span<const Entry> entries() {
    return kEntries;
}

std::optional<char32_t> codepoint(std::string_view name) {
    auto it = std::ranges::find(kEntries, name, &Entry::name);
    if (it == kEntries.end()) return std::nullopt;
    return it->codepoint;
}

QString glyph(std::string_view name) {
    // The font is checked before the name, because without it both the mapped glyphs and the
    // broken-image glyph would be private code points that a text font cannot be expected to draw.
    // Known and unknown names therefore look alike in this state. The first call also triggers the
    // font search.
    if (fontFamily().isEmpty()) return QString(QChar(kNoFontFallback));
    // The fallback applies to unknown names only: trash gives 0xe92e, a misspelt name 0xe3ad.
    const char32_t point = codepoint(name).value_or(kMissingSymbol);
    // The length of 1 is required: by default fromUcs4 expects zero-terminated text and would read
    // past this single value. The string holds its own copy, so the local variable may go out of
    // scope.
    return QString::fromUcs4(&point, 1);
}

QString fontFamily() {
    // A function-local static is initialised once, even when several threads arrive together. An
    // empty result is kept too, so a font installed while the program runs is found only after a
    // restart.
    static const QString family = loadFontFamily();
    return family;
}

// Builds the list afresh on each call and does not check whether the files exist; loadFontFamily
// does that. The order is the priority, since the first usable file wins.
QStringList fontFileCandidates() {
    QStringList candidates;
    // The generic data location is shared by all applications rather than private to this one, and
    // Qt lists the user's own directory first. A copy of the font there takes precedence over a
    // system-wide one.
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        candidates << dir + QLatin1Char('/') + QLatin1String(kRelativeFontPath);
    }
    // Covers an environment whose data directories leave out /usr/share, for example through a
    // customised XDG_DATA_DIRS.
    const QString system = QStringLiteral("/usr/share/") + QLatin1String(kRelativeFontPath);
    // When the standard locations already include /usr/share, the path is in the list and keeps
    // its place there; otherwise it goes last. The comparison is on the path text, so a file that
    // cannot be loaded is not tried twice under the same spelling.
    if (!candidates.contains(system)) candidates << system;
    return candidates;
}

}  // namespace vantorel::theme::SymbolCatalog
