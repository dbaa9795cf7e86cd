/*
 * Measures the contrast between the text and fill colours that the controls put together, and
 * requires at least 4.5 in both colour schemes. The tests on named colours collect pairs and pass
 * them to expectReadable, which resolves both names for each scheme and compares the results. The
 * toolkit's roles are read from a palette built for each scheme. The last test instead switches
 * the shared Appearance and looks at the application's own palette, which is state that other
 * tests in the process can see.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <string>
#include <vector>

#include "Theme/Appearance.h"
#include "Theme/ApplicationPalette.h"
#include "Theme/ControlMetrics.h"
#include "Theme/Palette.h"

namespace vantorel::theme {
namespace {

// The contrast ratio of two opaque colours as the accessibility guidelines
// define it: (lighter + 0.05) / (darker + 0.05) over relative luminance.
double contrastRatio(const QColor& a, const QColor& b) {
    // Undoes the sRGB encoding, since luminance is a sum of light and not of encoded values. Dark
    // channels lie on a straight line and the rest on a power curve; a full channel stays 1, as (1
    // + 0.055) / 1.055 = 1.
    auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    auto luminance = [&](const QColor& c) {
        // The weights add up to 1, so white has luminance 1 and black 0, and the highest possible
        // ratio is 1.05 / 0.05 = 21.
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Taking the larger and the smaller luminance lets callers pass the text and the fill in
    // either order.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The minimum that the WCAG guidelines set at level AA for text of normal size.
constexpr double kReadableText = 4.5;
constexpr ColorScheme kContrastSchemes[] = {ColorScheme::light, ColorScheme::dark};
// Every surface a page, card, sheet or sidebar lays text and quiet buttons on.
constexpr std::string_view kContrastSurfaces[] = {"surfaceBase",      "surfaceCard",           "surfaceRaised",
                                                  "surfaceCardHover", "browserCleanupSurface", "fileCleanupSurface"};

// Button colours can name white, which is answered here before the palette is asked. An unknown
// name fails the test but still returns an invalid colour, so the remaining pairs are measured
// too. An ASSERT could not be used, as it needs a function that returns void.
QColor contrastColour(std::string_view name, ColorScheme scheme) {
    if (name == "white") return Qt::white;
    const auto color = paletteColor(name);
    EXPECT_TRUE(color) << name;
    return color ? resolve(*color, scheme) : QColor();
}

// Holds its own copies of the names, so a pair does not depend on how long the string views it was
// built from stay valid.
struct ContrastPair {
    std::string foreground;
    std::string background;
};

// Carries on after a failing pair, so one run lists each unreadable combination together with its
// scheme.
void expectReadable(const std::vector<ContrastPair>& pairs) {
    for (const auto scheme : kContrastSchemes)
        for (const auto& pair : pairs) {
            const double ratio =
                contrastRatio(contrastColour(pair.foreground, scheme), contrastColour(pair.background, scheme));
            EXPECT_GE(ratio, kReadableText) << pair.foreground << " on " << pair.background << " in "
                                            << (scheme == ColorScheme::dark ? "dark" : "light");
        }
}

TEST(PaletteContrast, TheRatioFollowsTheGuidelinesFormula) {
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0, 1e-9);
    // This grey lies just above the 4.5 limit on white, so a small slip in the formula would show
    // where it matters.
    EXPECT_NEAR(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
}

TEST(PaletteContrast, TextReadsOnEverySurfaceAndFill) {
    std::vector<ContrastPair> pairs;
    for (const char* text : {"textPrimary", "textSecondary", "textTertiary"}) {
        for (const auto surface : kContrastSurfaces) pairs.push_back({text, std::string(surface)});
        pairs.push_back({text, "fillSecondary"});
    }
    for (const char* status : {"statusSafeText", "statusCheckText", "statusDangerText"})
        for (const auto surface : kContrastSurfaces) pairs.push_back({status, std::string(surface)});
    expectReadable(pairs);
}

// Every button label at rest, hovered and pressed; a button without a fill
// is read against each surface it may sit on.
TEST(PaletteContrast, EveryButtonLabelReadsInEveryState) {
    std::vector<ContrastPair> pairs;
    for (const auto role :
         {ButtonRole::primary, ButtonRole::secondary, ButtonRole::destructive, ButtonRole::quiet, ButtonRole::soft})
        for (const bool pressed : {false, true})
            for (const bool active : {false, true}) {
                const auto colors = buttonColors(role, pressed, active);
                // Transparent is no colour to measure against, because what shows behind the label
                // is the surface. One such button thus adds six pairs instead of one.
                if (colors.background == "transparent") {
                    for (const auto surface : kContrastSurfaces)
                        pairs.push_back({std::string(colors.foreground), std::string(surface)});
                } else {
                    pairs.push_back({std::string(colors.foreground), std::string(colors.background)});
                }
            }
    expectReadable(pairs);
}

TEST(PaletteContrast, BadgesAndChipsReadOnTheirFills) {
    std::vector<ContrastPair> pairs;
    for (const auto tone :
         {BadgeTone::neutral, BadgeTone::accent, BadgeTone::safe, BadgeTone::warning, BadgeTone::danger}) {
        const auto colors = badgeColors(tone);
        pairs.push_back({std::string(colors.text), std::string(colors.fill)});
    }
    for (const auto style : {FilterChipStyle::dropdown, FilterChipStyle::tab})
        for (const bool selected : {false, true})
            for (const auto tier : {FilterChipTier::neutral, FilterChipTier::safe, FilterChipTier::checkFirst}) {
                // The count can have a colour of its own, such as textTertiary beside a
                // textSecondary label on an unselected chip, so it is measured separately on the
                // same fill.
                const auto colors = filterChipColors(style, selected, tier);
                pairs.push_back({std::string(colors.foreground), std::string(colors.background)});
                pairs.push_back({std::string(colors.count), std::string(colors.background)});
            }
    expectReadable(pairs);
}

// The toolkit's own controls: menus, the menu bar, tooltips and selections.
TEST(PaletteContrast, TheToolkitsControlsReadInBothAppearances) {
    // The text role comes first and the fill it is drawn on second. Several fills share one text
    // role, so changing WindowText affects three of the pairs.
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
        {QPalette::WindowText, QPalette::Window},
        {QPalette::WindowText, QPalette::Light},
        {QPalette::WindowText, QPalette::Midlight},
        {QPalette::Text, QPalette::Base},
        {QPalette::Text, QPalette::AlternateBase},
        {QPalette::ButtonText, QPalette::Button},
        {QPalette::ButtonText, QPalette::Mid},
        {QPalette::ToolTipText, QPalette::ToolTipBase},
        {QPalette::HighlightedText, QPalette::Highlight},
    };
    for (const auto scheme : kContrastSchemes) {
        // Only the Active colour group is read below; disabled and inactive controls are not held
        // to the limit here.
        const QPalette palette = applicationPalette(scheme);
        for (const auto& [text, fill] : pairs)
            EXPECT_GE(contrastRatio(palette.color(QPalette::Active, text), palette.color(QPalette::Active, fill)),
                      kReadableText)
                << int(text) << " on " << int(fill) << " in " << (scheme == ColorScheme::dark ? "dark" : "light");
    }
}

TEST(PaletteContrast, TheToolkitsControlsFollowTheAppearance) {
    auto& appearance = Appearance::shared();
    // The shared Appearance outlives this test, so its mode is saved here and put back at the end;
    // otherwise later tests would run in light mode. The checks in between are EXPECTs, which do
    // not return early and skip that step.
    const QString before = appearance.mode();
    const QColor darkWindow = resolve(*paletteColor("surfaceBase"), ColorScheme::dark);
    const QColor lightWindow = resolve(*paletteColor("surfaceBase"), ColorScheme::light);
    // The palette is read straight after the call with no event loop turn in between, so the
    // switch has to take effect before setMode returns.
    appearance.setMode(QStringLiteral("dark"));
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), darkWindow);
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::WindowText),
              resolve(*paletteColor("textPrimary"), ColorScheme::dark));
    appearance.setMode(QStringLiteral("light"));
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), lightWindow);
    appearance.setMode(before);
}

}  // namespace
}  // namespace vantorel::theme
