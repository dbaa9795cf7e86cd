/*
 * Pins the numbers and colour names that the control helpers return: button sizes, the colours of
 * buttons, chips and badges, and the width and position of a dropdown list. The larger tests loop
 * over a table of inputs and expected results, with SCOPED_TRACE telling which row failed. Colours
 * are compared by palette name, not by value, so a new shade in the palette does not fail here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Theme/ControlMetrics.h"

namespace vantorel::theme {
namespace {

// The two optional widths are empty for fit and fill, where the metrics alone give no number.
struct MetricsCase {
    ButtonSize size;
    ButtonWidth width;
    double height;
    double sidePadding;
    std::optional<double> labelWidth;
    std::optional<double> totalWidth;
};

TEST(ButtonMetrics, SizeTheLabelByTheWidthRule) {
    // A fixed width leaves the label what remains after both side paddings: 80 - 2 * 14 = 52.
    // Where that would be negative, as with 20 - 28, the label is held at 0 and the total becomes
    // 28, wider than asked for. A square button drops its padding and uses its height as its
    // width, 38 by 38 for large.
    const MetricsCase cases[] = {
        {ButtonSize::regular, {ButtonWidthRule::fixed, 80}, 30, 14, 52, 80},
        {ButtonSize::regular, {ButtonWidthRule::fixed, 20}, 30, 14, 0, 28},  // never a negative label
        {ButtonSize::small, {ButtonWidthRule::fixed, 100}, 24, 10, 80, 100},
        {ButtonSize::large, {ButtonWidthRule::fixed, 140}, 38, 20, 100, 140},
        {ButtonSize::large, {ButtonWidthRule::square, 0}, 38, 0, 38, 38},
        {ButtonSize::small, {ButtonWidthRule::square, 0}, 24, 0, 24, 24},
        {ButtonSize::regular, {ButtonWidthRule::fit, 0}, 30, 14, std::nullopt, std::nullopt},
        {ButtonSize::regular, {ButtonWidthRule::fill, 0}, 30, 14, std::nullopt, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        const ButtonMetrics metrics = buttonMetrics(c.size, c.width);
        EXPECT_EQ(metrics.height, c.height);
        EXPECT_EQ(metrics.sidePadding, c.sidePadding);
        EXPECT_EQ(metrics.labelWidth, c.labelWidth);
        EXPECT_EQ(metrics.totalWidth(), c.totalWidth);
        // This flag is what tells fill from fit, since both leave the two widths empty.
        EXPECT_EQ(metrics.fillsWidth, c.width.rule == ButtonWidthRule::fill);
    }
}

TEST(ButtonMetrics, LabelFontGrowsWithTheSize) {
    EXPECT_EQ(buttonMetrics(ButtonSize::small, {}).labelStyle, (TextStyle{FontDesign::standard, 13, QFont::DemiBold}));
    EXPECT_EQ(buttonMetrics(ButtonSize::regular, {}).labelStyle,
              (TextStyle{FontDesign::standard, 14, QFont::DemiBold}));
    EXPECT_EQ(buttonMetrics(ButtonSize::large, {}).labelStyle, (TextStyle{FontDesign::standard, 15, QFont::DemiBold}));
}

struct ColorCase {
    ButtonRole role;
    bool pressed;
    bool active;
    std::string_view foreground;
    std::string_view background;
    std::string_view border;
};

TEST(ButtonColors, PressWinsOverHoverAndOnlyActiveButtonsHover) {
    // Pressed is decided before active: primary with both flags set takes actionPrimaryPressed,
    // not the hover fill. A press alone keeps the foreground it has at rest, so quiet stays at
    // textSecondary, while active lifts soft and quiet to textPrimary.
    const ColorCase cases[] = {
        {ButtonRole::primary, false, false, "onActionPrimary", "actionPrimary", ""},
        {ButtonRole::primary, false, true, "onActionPrimary", "actionPrimaryHover", ""},
        {ButtonRole::primary, true, true, "onActionPrimary", "actionPrimaryPressed", ""},
        {ButtonRole::destructive, false, false, "white", "actionDestructive", ""},
        {ButtonRole::destructive, true, false, "white", "actionDestructivePressed", ""},
        {ButtonRole::secondary, false, false, "textPrimary", "fillSecondary", "borderStrong"},
        {ButtonRole::secondary, false, true, "textPrimary", "fillSecondaryHover", "borderStrong"},
        {ButtonRole::soft, false, false, "textSecondary", "fillSecondary", ""},
        {ButtonRole::soft, false, true, "textPrimary", "fillSecondaryHover", ""},
        {ButtonRole::quiet, false, false, "textSecondary", "transparent", ""},
        {ButtonRole::quiet, true, false, "textSecondary", "fillSecondaryPressed", ""},
        {ButtonRole::quiet, false, true, "textPrimary", "fillSecondaryHover", ""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        const ButtonColors colors = buttonColors(c.role, c.pressed, c.active);
        EXPECT_EQ(colors.foreground, c.foreground);
        EXPECT_EQ(colors.background, c.background);
        EXPECT_EQ(colors.border, c.border);
    }
    EXPECT_EQ(buttonOpacity(false), 0.45);
    EXPECT_EQ(buttonOpacity(true), 1.0);
}

TEST(FilterChips, OnlyASelectedTabTakesItsTierColours) {
    struct Case {
        FilterChipStyle style;
        bool isSelected;
        SafetyFilter filter;
        FilterChipColors colors;
    };
    // The rows that expect these colours all use the safe or checkFirst filter, so a tier colour
    // leaking into an unselected tab or a dropdown chip would fail.
    const FilterChipColors plain{"textSecondary", "textTertiary", "fillSecondary"};
    const Case cases[] = {
        {FilterChipStyle::tab, true, SafetyFilter::safe, {"statusSafeText", "statusSafeText", "statusSafeFill"}},
        {FilterChipStyle::tab,
         true,
         SafetyFilter::checkFirst,
         {"statusCheckText", "statusCheckText", "statusCheckFill"}},
        {FilterChipStyle::tab, true, SafetyFilter::all, {"textPrimary", "textPrimary", "surfaceRaised"}},
        {FilterChipStyle::tab, false, SafetyFilter::safe, plain},
        {FilterChipStyle::dropdown, true, SafetyFilter::safe, plain},
        {FilterChipStyle::dropdown, false, SafetyFilter::checkFirst, plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.style) << " " << c.isSelected << " " << int(c.filter));
        // The filter becomes a tier first, so a failure here can also come from the mapping that
        // the next test checks by itself.
        EXPECT_EQ(filterChipColors(c.style, c.isSelected, chipTier(c.filter)), c.colors);
    }
}

TEST(FilterChips, SafetyFiltersMapToTheTierOfTheSameName) {
    EXPECT_EQ(chipTier(SafetyFilter::all), FilterChipTier::neutral);
    EXPECT_EQ(chipTier(SafetyFilter::safe), FilterChipTier::safe);
    EXPECT_EQ(chipTier(SafetyFilter::checkFirst), FilterChipTier::checkFirst);
}

TEST(Badges, SafetyLevelsMapToTonesAndOnlyAccentHasAFullBorder) {
    EXPECT_EQ(badgeTone(SafetyLevel::safe), BadgeTone::safe);
    EXPECT_EQ(badgeTone(SafetyLevel::medium), BadgeTone::warning);
    EXPECT_EQ(badgeTone(SafetyLevel::unknown), BadgeTone::neutral);
    // Tones other than accent reuse their own text colour as the border and thin it to 0.22
    // opacity. The list is written out by hand, so a new tone is covered only once it is added
    // here.
    for (BadgeTone tone :
         {BadgeTone::neutral, BadgeTone::accent, BadgeTone::safe, BadgeTone::warning, BadgeTone::danger}) {
        const BadgeColors colors = badgeColors(tone);
        if (tone == BadgeTone::accent) {
            EXPECT_EQ(colors.border, "borderSubtle");
            EXPECT_EQ(colors.borderOpacity, 1.0);
        } else {
            EXPECT_EQ(colors.border, colors.text);
            EXPECT_EQ(colors.borderOpacity, 0.22);
        }
    }
    EXPECT_EQ(badgeColors(BadgeTone::warning).fill, "statusCheckFill");
    // This call passes a tone's name instead of a SafetyLevel, and danger is a tone that none of
    // the levels checked above yields.
    EXPECT_EQ(badgeTone("danger"), BadgeTone::danger);
}

TEST(DropdownWidth, FitsTheWidestLabelAndNeverUndercutsTheTrigger) {
    struct Case {
        std::vector<double> labels;
        double trigger;
        double width;
    };
    // The width is the widest label, rounded up, plus 62, but never less than the trigger. So
    // 120.01 becomes 121 and then 183, while 120 + 62 = 182 gives way to a trigger of 200. Without
    // labels the 62 stands alone, unless the trigger is wider.
    const Case cases[] = {
        {{}, 40, 62},
        {{}, 90, 90},
        {{10.2, 120.01, 33}, 40, 183},  // rounded up to a whole point first
        {{120}, 200, 200},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(dropdownWidth(cases[i].labels, cases[i].trigger), cases[i].width);
    }
}

TEST(DropdownOrigin, HangsBelowTheTriggerAndStaysOnScreen) {
    const QRectF screen(0, 0, 1000, 800);
    struct Case {
        const char* what;
        QRectF trigger;
        QSizeF list;
        QPointF origin;
    };
    // The list hangs 4 below the trigger: 100 + 30 + 4 = 134. From a trigger at 700 it would end
    // at 934, past the screen's 800, so it goes 4 above instead: 700 - 4 - 200 = 496. When neither
    // side has room it is pushed up to end at the bottom edge, 800 - 600 = 200, and a list taller
    // than the screen starts at 0.
    const Case cases[] = {
        {"below", {100, 100, 80, 30}, {150, 200}, {100, 134}},
        {"above near the bottom", {100, 700, 80, 30}, {150, 200}, {100, 496}},
        {"shifted left near the right edge", {900, 100, 80, 30}, {150, 200}, {850, 134}},
        {"stopped at the left edge", {-40, 100, 80, 30}, {150, 200}, {0, 134}},
        {"right edge wins when wider than the screen", {10, 100, 80, 30}, {1200, 200}, {-200, 134}},
        {"over the trigger when neither side has room", {900, 300, 80, 30}, {150, 600}, {850, 200}},
        {"top edge wins when taller than the area", {100, 300, 80, 30}, {150, 900}, {100, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The two axes settle a conflict differently. A list 1200 wide keeps its right edge on
        // screen and starts at 1000 - 1200 = -200, whereas one that is too tall keeps its top edge
        // and runs off the bottom.
        EXPECT_EQ(dropdownOrigin(c.trigger, c.list, screen), c.origin);
    }
    // Without a screen nothing is flipped or shifted: the trigger that sent the list above now
    // gets 700 + 30 + 4 = 734.
    EXPECT_EQ(dropdownOrigin({100, 700, 80, 30}, {150, 200}, std::nullopt), QPointF(100, 734));
}

}  // namespace
}  // namespace vantorel::theme
