#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vantorel::theme {

enum class ColorScheme { light, dark };

// One palette colour: a 24-bit sRGB value (0xRRGGBB) for each appearance.
struct AdaptiveColor {
    std::uint32_t light = 0;
    std::uint32_t dark = 0;

    constexpr std::uint32_t value(ColorScheme scheme) const { return scheme == ColorScheme::dark ? dark : light; }
    bool operator==(const AdaptiveColor&) const = default;
};

struct NamedColor {
    std::string_view name;
    AdaptiveColor color;
};

struct GradientStop {
    double position = 0;
    AdaptiveColor color;
};

// A linear gradient across the unit square: `start` and `end` are fractions
// of the painted rectangle (0,0 top-leading; 1,1 bottom-trailing).
struct LinearGradient {
    std::string_view name;
    double startX = 0, startY = 0, endX = 1, endY = 0;
    std::span<const GradientStop> stops;
};

// An sRGB colour from 0xRRGGBB and an alpha.
QColor hexColor(std::uint32_t rgb, double alpha = 1.0);

// The colour drawn for `color` under `scheme`.
QColor resolve(AdaptiveColor color, ColorScheme scheme);

// The plain colours of every screen (text, surfaces, actions, statuses).
std::span<const NamedColor> paletteColors();
// The category colours of the storage charts and the disk map.
std::span<const NamedColor> chartColors();
std::span<const LinearGradient> paletteGradients();

std::optional<AdaptiveColor> paletteColor(std::string_view name);
std::optional<AdaptiveColor> chartColor(std::string_view name);

// The dimming layer behind overlays: black at 0.38, the same in both schemes.
QColor scrim();

}  // namespace vantorel::theme
