/*
 * Holds the theme's colours as constant tables of light and dark values and looks them up by name.
 * A lookup returns an AdaptiveColor with both values; resolve then picks the one for a scheme and
 * has hexColor build the QColor. Palette and chart names live in separate tables, so each lookup
 * function sees only its own. The spans handed out point at static storage and stay valid for the
 * whole run.
 */
#include "Theme/Palette.h"

#include <algorithm>
#include <array>

namespace vantorel::theme {
namespace {

// Each pair is light, then dark. Names must stay unique, since a lookup stops at the first match.
// Some values are written out more than once, as in actionPrimary and controlAccent, so a change
// to one has to be repeated in the other to keep them equal.
constexpr std::array kPalette = std::to_array<NamedColor>({
    {"textPrimary", {0x1D1931, 0xFCFAFF}},
    {"textSecondary", {0x494B5D, 0xCACCD8}},
    {"textTertiary", {0x55596D, 0xA9ADBE}},
    {"surfaceBase", {0xFFF2F7, 0x21121B}},
    {"browserCleanupSurface", {0xE3F1D9, 0x000000}},
    {"fileCleanupSurface", {0xF9E6EF, 0x2A1824}},
    {"surfaceCard", {0xFFFFFF, 0x000000}},
    {"surfaceRaised", {0xFFFFFF, 0x20212B}},
    {"surfaceCardHover", {0xF0F0FA, 0x1D1F2B}},
    {"fillSecondary", {0xE9E9FD, 0x2A2D50}},
    {"fillSecondaryHover", {0xE8E6E2, 0x2F2E2C}},
    {"fillSecondaryPressed", {0xDFDCD8, 0x373533}},
    {"borderSubtle", {0xE0E1ED, 0x272936}},
    {"borderStrong", {0xD5D2CD, 0x3D3B38}},
    {"actionPrimary", {0x571CC0, 0xD99DFF}},
    {"actionPrimaryHover", {0x6720D0, 0xE6BAFF}},
    {"actionPrimaryPressed", {0x4D149B, 0xBB79EE}},
    {"onActionPrimary", {0xFFFFFF, 0x171615}},
    {"actionDestructive", {0xD1312A, 0xD9372D}},
    {"actionDestructiveHover", {0xBC2B25, 0xCF3A30}},
    {"actionDestructivePressed", {0xA92620, 0xC4302A}},
    {"statusSafeText", {0x1F7A35, 0x5FD36B}},
    {"statusSafeFill", {0xE6F4EA, 0x1B2E22}},
    {"statusCheckText", {0x8A5300, 0xF2B84B}},
    {"statusCheckFill", {0xFAEEDA, 0x332910}},
    {"statusDangerText", {0xB4302A, 0xF47468}},
    {"statusDangerFill", {0xFBE8E5, 0x321B19}},
    {"statusUnsureText", {0x5A5853, 0xA9A6A0}},
    {"statusUnsureFill", {0xEFEDEA, 0x282725}},
    {"accentCelebrate", {0xD18F00, 0xFFC70D}},
    // The tint of native-looking controls (check boxes); the same colour as
    // the primary action.
    {"controlAccent", {0x571CC0, 0xD99DFF}},
    // The desktop's standard pink: the protection page's wash and crawler.
    {"protectionPink", {0xFF2D55, 0xFF375F}},
});

// The tile colours are entries of their own, not derived: appCaches is 0x56B4E9 in light,
// appCachesTile 0x3399D3.
constexpr std::array kChart = std::to_array<NamedColor>({
    {"appCaches", {0x56B4E9, 0x6CC3F0}},
    {"devTools", {0x0072B2, 0x3A94D0}},
    {"largeFiles", {0xE69F00, 0xF0B020}},
    {"apps", {0xD55E00, 0xE8772A}},
    {"leftovers", {0xCC79A7, 0xDA93BA}},
    {"appCachesTile", {0x3399D3, 0x3A9BD5}},
    {"devToolsTile", {0x0072B2, 0x1E78BA}},
    {"leftoversTile", {0xB35A8D, 0xBE6C9C}},
    {"everythingElse", {0x8C8983, 0xA8A49D}},
    {"freeSpace", {0xDAD7D2, 0x4E4B47}},
    {"managedInApps", {0x3E8FD3, 0x5AA9E6}},
    {"yourFiles", {0xD39B2F, 0xE3B04B}},
    {"leftAlone", {0xCC6655, 0xD9786A}},
    {"managedByMacOS", {0x8A8781, 0x6E6B66}},
    {"bucketLabel", {0x171615, 0x171615}},
    {"managedByMacOSLabel", {0x171615, 0xF4F2EE}},
});

// The desktop's standard cyan, blue, purple, pink and orange, each with its
// own light and dark value.
constexpr std::array kActivityStops = std::to_array<GradientStop>({
    {0.0, {0x32ADE6, 0x64D2FF}},
    {0.25, {0x007AFF, 0x0A84FF}},
    {0.5, {0xAF52DE, 0xBF5AF2}},
    {0.75, {0xFF2D55, 0xFF375F}},
    {1.0, {0xFF9500, 0xFF9F0A}},
});
// Both schemes hold the same value at each stop, so this backdrop does not change with the
// appearance.
constexpr std::array kVizUvodBackdropStops = std::to_array<GradientStop>({
    {0.0, {0x5920A6, 0x5920A6}},
    {0.5, {0x421174, 0x421174}},
    {1.0, {0x141043, 0x141043}},
});
constexpr std::array kVizUvodWindowStops = std::to_array<GradientStop>({
    {0.0, {0xF6E5FF, 0x301951}},
    {1.0, {0xF3EFFF, 0x0D1030}},
});
constexpr std::array kSidebarStops = std::to_array<GradientStop>({
    {0.0, {0xF4E3FF, 0x2B194D}},
    {0.5, {0xEDE5FC, 0x211641}},
    {1.0, {0xE6DDF8, 0x141439}},
});

// The numbers are startX, startY, endX and endY: 0, 0.5 to 1, 0.5 runs horizontally, 0, 0 to 1, 1
// diagonally. The stops are spans over the arrays above, not copies, so those arrays must keep
// static storage.
const std::array kGradients = std::to_array<LinearGradient>({
    {"activityGradient", 0, 0.5, 1, 0.5, kActivityStops},
    {"vizUvodBackdrop", 0, 0, 1, 1, kVizUvodBackdropStops},
    {"vizUvodWindowGradient", 0, 0, 1, 1, kVizUvodWindowStops},
    {"sidebarGradient", 0, 0, 1, 1, kSidebarStops},
});

// Linear scan for the exact, case-sensitive name. An unknown name gives nullopt, which keeps a
// miss distinct from a real black (0x000000).
std::optional<AdaptiveColor> find(std::span<const NamedColor> table, std::string_view name) {
    auto it = std::ranges::find(table, name, &NamedColor::name);
    if (it == table.end()) return std::nullopt;
    return it->color;
}

}  // namespace

// Shifts and masks cut out one byte per channel and ignore bits above the low 24: 0x571CC0 gives
// 87, 28 and 192, or about 0.34, 0.11 and 0.75 after the division.
QColor hexColor(std::uint32_t rgb, double alpha) {
    return QColor::fromRgbF(float(((rgb >> 16) & 0xFF) / 255.0), float(((rgb >> 8) & 0xFF) / 255.0),
                            float((rgb & 0xFF) / 255.0), float(alpha));
}

QColor resolve(AdaptiveColor color, ColorScheme scheme) {
    return hexColor(color.value(scheme));
}

std::span<const NamedColor> paletteColors() {
    return kPalette;
}
std::span<const NamedColor> chartColors() {
    return kChart;
}
std::span<const LinearGradient> paletteGradients() {
    return kGradients;
}

std::optional<AdaptiveColor> paletteColor(std::string_view name) {
    return find(kPalette, name);
}
std::optional<AdaptiveColor> chartColor(std::string_view name) {
    return find(kChart, name);
}

QColor scrim() {
    return QColor::fromRgbF(0, 0, 0, 0.38f);
}

}  // namespace vantorel::theme
