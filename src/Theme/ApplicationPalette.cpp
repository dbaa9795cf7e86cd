#include "Theme/ApplicationPalette.h"

#include <array>

namespace vantorel::theme {
namespace {

constexpr auto kApplicationPaletteRoles = std::to_array<ApplicationPaletteRole>({
    // The window's surface: styles draw the menu bar on it, some their menus.
    {QPalette::All, QPalette::Window, "surfaceBase"},
    {QPalette::All, QPalette::WindowText, "textPrimary"},
    {QPalette::All, QPalette::Base, "surfaceRaised"},
    {QPalette::All, QPalette::AlternateBase, "surfaceCardHover"},
    {QPalette::All, QPalette::Text, "textPrimary"},
    {QPalette::All, QPalette::PlaceholderText, "textTertiary"},
    // The menu bar is drawn on the button colour: the window's own surface.
    {QPalette::All, QPalette::Button, "surfaceBase"},
    {QPalette::All, QPalette::ButtonText, "textPrimary"},
    {QPalette::All, QPalette::BrightText, "textPrimary"},
    {QPalette::All, QPalette::ToolTipBase, "surfaceRaised"},
    {QPalette::All, QPalette::ToolTipText, "textPrimary"},
    // A hovered menu entry, a pressed one and a highlighted menu bar title.
    {QPalette::All, QPalette::Light, "fillSecondary"},
    {QPalette::All, QPalette::Midlight, "fillSecondaryPressed"},
    {QPalette::All, QPalette::Mid, "fillSecondary"},
    {QPalette::All, QPalette::Dark, "borderStrong"},
    // A highlighted menu entry or selected text: the quiet fill every style
    // agrees on, whatever it draws the highlight with.
    {QPalette::All, QPalette::Highlight, "fillSecondary"},
    {QPalette::All, QPalette::HighlightedText, "textPrimary"},
    {QPalette::All, QPalette::Link, "actionPrimary"},
    {QPalette::All, QPalette::LinkVisited, "actionPrimaryPressed"},
    {QPalette::Disabled, QPalette::WindowText, "textTertiary"},
    {QPalette::Disabled, QPalette::Text, "textTertiary"},
    {QPalette::Disabled, QPalette::ButtonText, "textTertiary"},
});

}  // namespace

std::span<const ApplicationPaletteRole> applicationPaletteRoles() {
    return kApplicationPaletteRoles;
}

QPalette applicationPalette(ColorScheme scheme) {
    QPalette palette;
    for (const auto& entry : kApplicationPaletteRoles)
        if (const auto color = paletteColor(entry.paletteName))
            palette.setColor(entry.group, entry.role, resolve(*color, scheme));
    palette.setColor(QPalette::All, QPalette::Shadow, Qt::black);
    return palette;
}

}  // namespace vantorel::theme
