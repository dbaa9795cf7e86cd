#pragma once

#include <QPalette>

#include <span>
#include <string_view>

#include "Theme/Palette.h"

namespace vantorel::theme {

// One role of the toolkit's palette and the palette colour it takes.
struct ApplicationPaletteRole {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    std::string_view paletteName;
};

// What the toolkit's own controls are drawn from (the window's menu bar and
// menus, tooltips, scroll bars, the tray's menu), taken from the palette so
// they follow the appearance like every screen of the application.
std::span<const ApplicationPaletteRole> applicationPaletteRoles();
QPalette applicationPalette(ColorScheme scheme);

}  // namespace vantorel::theme
