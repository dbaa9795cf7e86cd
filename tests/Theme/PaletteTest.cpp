/*
 * Pins chosen palette and chart colours to their light and dark values, and checks the rules for
 * names, hex conversion and gradients. A lookup by name gives an optional adaptive colour, from
 * which resolve picks the value for one scheme. The expected numbers go through hexColor, so its
 * own test of the byte order supports the others.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Theme/Palette.h"

namespace vantorel::theme {
namespace {

// The lookup is held as a function pointer, so one loop can check both the palette and the chart
// table. Light and dark are written as 0xRRGGBB.
struct ExpectedColor {
    std::optional<AdaptiveColor> (*table)(std::string_view);
    std::string_view name;
    std::uint32_t light;
    std::uint32_t dark;
};

TEST(Palette, KeepsTheColoursEveryScreenReliesOn) {
    const ExpectedColor cases[] = {
        {paletteColor, "surfaceCard", 0xFFFFFF, 0x000000},
        {paletteColor, "browserCleanupSurface", 0xE3F1D9, 0x000000},
        {paletteColor, "textPrimary", 0x1D1931, 0xFCFAFF},
        {paletteColor, "actionPrimary", 0x571CC0, 0xD99DFF},
        {paletteColor, "onActionPrimary", 0xFFFFFF, 0x171615},
        {paletteColor, "accentCelebrate", 0xD18F00, 0xFFC70D},
        {paletteColor, "controlAccent", 0x571CC0, 0xD99DFF},
        {paletteColor, "protectionPink", 0xFF2D55, 0xFF375F},
        // Bucket labels stay near-black; only the macOS label turns light in dark.
        {chartColor, "bucketLabel", 0x171615, 0x171615},
        {chartColor, "managedByMacOSLabel", 0x171615, 0xF4F2EE},
        {chartColor, "appCaches", 0x56B4E9, 0x6CC3F0},
        {chartColor, "freeSpace", 0xDAD7D2, 0x4E4B47},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        const auto color = c.table(c.name);
        // This must be an ASSERT, because the next lines dereference the optional.
        ASSERT_TRUE(color);
        EXPECT_EQ(resolve(*color, ColorScheme::light), hexColor(c.light));
        EXPECT_EQ(resolve(*color, ColorScheme::dark), hexColor(c.dark));
    }
}

TEST(Palette, HexValuesSplitIntoRedGreenAndBlueBytes) {
    const QColor color = hexColor(0x571CC0);
    EXPECT_EQ(color.red(), 0x57);
    EXPECT_EQ(color.green(), 0x1C);
    EXPECT_EQ(color.blue(), 0xC0);
    EXPECT_EQ(color.alpha(), 255);
    // Stored alpha is rounded: in 8 bits, 0.38 becomes 97 / 255 = 0.3804, still within the
    // tolerance.
    EXPECT_NEAR(hexColor(0xFFFFFF, 0.38).alphaF(), 0.38, 1e-3);
}

TEST(Palette, NamesAreUniqueAndUnknownNamesHaveNoColour) {
    // One set collects the names of both tables, so a name may not appear in the palette and the
    // chart at once. Inserting a repeated name reports false.
    std::set<std::string_view> names;
    for (const auto& entry : paletteColors()) EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    for (const auto& entry : chartColors()) EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    // Lookups are case-sensitive, and each searches only its own table: surfaceCard is a palette
    // name that the chart does not know.
    EXPECT_FALSE(paletteColor("surfacecard"));
    EXPECT_FALSE(chartColor("surfaceCard"));
}

TEST(Palette, ScrimAndBackdropLookTheSameInBothAppearances) {
    EXPECT_EQ(scrim(), QColor::fromRgbF(0, 0, 0, 0.38f));
    bool sawBackdrop = false;
    for (const auto& gradient : paletteGradients()) {
        // Reading front or back of an empty list is undefined behaviour, so a gradient without
        // stops ends the test here.
        ASSERT_FALSE(gradient.stops.empty()) << gradient.name;
        EXPECT_DOUBLE_EQ(gradient.stops.front().position, 0);
        EXPECT_DOUBLE_EQ(gradient.stops.back().position, 1);
        // The checks above hold for each gradient, which must run from 0 to 1; only the backdrop
        // must also match across the schemes.
        if (gradient.name != "vizUvodBackdrop") continue;
        sawBackdrop = true;
        for (const auto& stop : gradient.stops) EXPECT_EQ(stop.color.light, stop.color.dark);
    }
    // Without this flag, a renamed or removed backdrop would skip the comparison and the test
    // would still pass.
    EXPECT_TRUE(sawBackdrop);
}

}  // namespace
}  // namespace vantorel::theme
