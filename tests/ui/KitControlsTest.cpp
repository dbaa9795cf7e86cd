/*
 * Creates buttons, badges, figure text and the colour object and compares them with fixed sizes
 * and with the palette. Expected colours are resolved from the palette by name, so a changed shade
 * needs no change here. The colour scheme is shared by the whole process, so a test that depends
 * on one sets it through AppearanceOverride, which restores it when its scope ends. Each QML test
 * has a local harness, which must outlive the objects made from it.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QQmlProperty>
#include <QQuickItem>

#include "Theme/Palette.h"
#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"
#include "Views/Kit/AppColors.h"
#include "Views/Kit/ControlVariants.h"

namespace vantorel {
namespace {

using fixtures::AppearanceOverride;
using fixtures::QmlHarness;

// Gives null when the control has no such item, and the callers dereference the result unchecked,
// so pass only controls known to have a content item.
QQuickItem* contentOf(QObject* control) {
    return control->property("contentItem").value<QQuickItem*>();
}
QQuickItem* backgroundOf(QObject* control) {
    return control->property("background").value<QQuickItem*>();
}

// The label gets the button's width less the padding, and never less than 0. Regular takes 28 of
// padding: 80 leaves 52, while a fixed width of 20 leaves 0 and the button widens to 28. Small
// takes 20, so 100 leaves 80. A square button takes no padding from its label, so Large gives it
// the full 38.
TEST(AppButton, FixedWidthLeavesTheLabelWhatThePaddingDoesNotTake) {
    struct Case {
        kit::ButtonSize::Value size;
        kit::ButtonWidthRule::Value rule;
        double fixedWidth;
        double labelWidth;
        double width;
        double height;
    };
    const Case cases[] = {
        {kit::ButtonSize::Regular, kit::ButtonWidthRule::Fixed, 80, 52, 80, 30},
        {kit::ButtonSize::Regular, kit::ButtonWidthRule::Fixed, 20, 0, 28, 30},
        {kit::ButtonSize::Large, kit::ButtonWidthRule::Square, 0, 38, 38, 38},
        {kit::ButtonSize::Small, kit::ButtonWidthRule::Fixed, 100, 80, 100, 24},
    };
    QmlHarness harness;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rule) + " " + std::to_string(c.fixedWidth));
        auto button = harness.createType(QStringLiteral("AppButton"),
                                         {{QStringLiteral("text"), QStringLiteral("Clean Everything Now")},
                                          {QStringLiteral("size"), int(c.size)},
                                          {QStringLiteral("widthRule"), int(c.rule)},
                                          {QStringLiteral("fixedWidth"), c.fixedWidth}});
        ASSERT_TRUE(button);
        auto* item = qobject_cast<QQuickItem*>(button.get());
        EXPECT_DOUBLE_EQ(item->width(), c.width);
        EXPECT_DOUBLE_EQ(item->height(), c.height);
        EXPECT_DOUBLE_EQ(contentOf(item)->width(), c.labelWidth);
    }
}

TEST(AppButton, FitButtonsGrowWithTheirLabelOnOneLine) {
    QmlHarness harness;
    auto shortButton =
        harness.createType(QStringLiteral("AppButton"), {{QStringLiteral("text"), QStringLiteral("Scan")}});
    auto longButton = harness.createType(QStringLiteral("AppButton"),
                                         {{QStringLiteral("text"), QStringLiteral("Scan every folder again")}});
    ASSERT_TRUE(shortButton && longButton);
    EXPECT_GT(longButton->property("width").toDouble(), shortButton->property("width").toDouble());
    // 30 is the height of a regular button with one line, so the longer label has not wrapped.
    EXPECT_DOUBLE_EQ(longButton->property("height").toDouble(), 30);
}

TEST(AppButton, DrawsTheRoleColoursOfTheCurrentAppearance) {
    QmlHarness harness;
    // Created before either override, so the checks below also prove that an existing button
    // follows a change of appearance.
    auto button =
        harness.createType(QStringLiteral("AppButton"), {{QStringLiteral("role"), int(kit::ButtonRole::Primary)}});
    ASSERT_TRUE(button);
    // Kept unresolved, so that the same entry can be resolved for dark and later for light.
    const auto primary = *theme::paletteColor("actionPrimary");
    {
        AppearanceOverride dark(QStringLiteral("dark"), /*reduceMotion=*/true);
        EXPECT_EQ(button->property("backgroundColor").value<QColor>(),
                  theme::resolve(primary, theme::ColorScheme::dark));
        button->setProperty("down", true);
        EXPECT_EQ(button->property("backgroundColor").value<QColor>(),
                  theme::resolve(*theme::paletteColor("actionPrimaryPressed"), theme::ColorScheme::dark));
        // The control's backgroundColor is the colour it should have, while the background item's
        // color is what is drawn. The two agree right after the press only because motion is off.
        EXPECT_EQ(backgroundOf(button.get())->property("color").value<QColor>(),
                  theme::resolve(*theme::paletteColor("actionPrimaryPressed"), theme::ColorScheme::dark))
            << "with reduced motion the colour switches at once";
        // Released again, or the light check below would meet the pressed colour.
        button->setProperty("down", false);
    }
    AppearanceOverride light(QStringLiteral("light"));
    EXPECT_EQ(button->property("backgroundColor").value<QColor>(), theme::resolve(primary, theme::ColorScheme::light));
}

TEST(AppButton, DisabledButtonsFadeAndOnlySecondaryOnesCarryABorder) {
    // Declared before the harness and so destroyed after it: the old appearance returns once the
    // button and its engine are gone.
    AppearanceOverride still(QStringLiteral("light"), /*reduceMotion=*/true);
    QmlHarness harness;
    auto button = harness.createType(QStringLiteral("AppButton"), {{QStringLiteral("enabled"), false}});
    ASSERT_TRUE(button);
    EXPECT_DOUBLE_EQ(button->property("opacity").toDouble(), 0.45);
    auto* background = backgroundOf(button.get());
    // A dotted name is a grouped property, which QObject::property cannot resolve but QQmlProperty
    // can. The role is left at its default here, and that default has the border.
    EXPECT_EQ(QQmlProperty::read(background, QStringLiteral("border.width")).toInt(), 1);

    auto quiet =
        harness.createType(QStringLiteral("AppButton"), {{QStringLiteral("role"), int(kit::ButtonRole::Quiet)}});
    EXPECT_EQ(QQmlProperty::read(backgroundOf(quiet.get()), QStringLiteral("border.width")).toInt(), 0);
    // An alpha of 0 means that a quiet button at rest draws no fill at all.
    EXPECT_EQ(quiet->property("backgroundColor").value<QColor>().alpha(), 0);
}

// One level sets both tone and text, and the tone's name can differ from the level's: "medium"
// becomes the tone "warning" with the text "Check First".
TEST(AppBadge, SafetyLevelsShowTheirNameInTheirTone) {
    struct Case {
        const char* level;
        const char* tone;
        const char* text;
    };
    const Case cases[] = {
        {"safe", "safe", "Safe to Clean"},
        {"medium", "warning", "Check First"},
        {"unknown", "neutral", "Not Sure"},
    };
    QmlHarness harness;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        auto badge =
            harness.createType(QStringLiteral("AppBadge"), {{QStringLiteral("level"), QString::fromLatin1(c.level)}});
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->property("shownTone").toString(), QString::fromLatin1(c.tone));
        EXPECT_EQ(badge->property("shownText").toString(), QString::fromLatin1(c.text));
    }
    // Without a level the badge takes its text and tone as given. No override is active, so the
    // expected fill is resolved for whatever scheme the process has at the moment.
    auto accent = harness.createType(QStringLiteral("AppBadge"), {{QStringLiteral("text"), QStringLiteral("New")},
                                                                  {QStringLiteral("tone"), QStringLiteral("accent")}});
    EXPECT_EQ(accent->property("color").value<QColor>(),
              theme::resolve(*theme::paletteColor("fillSecondary"), theme::Appearance::shared().colorScheme()));
}

// The input mixes a plain word, a figure with its unit and angle brackets. The figure and unit
// share one span, the word gets none of its own, and the brackets must arrive as entities because
// the result is HTML.
TEST(FiguresText, SetsFiguresInTheRoundedDesign) {
    QmlHarness harness;
    auto text = harness.createType(QStringLiteral("FiguresText"),
                                   {{QStringLiteral("figures"), QStringLiteral("Free 12.5 GB of <256> GB")}});
    ASSERT_TRUE(text);
    const QString html = text->property("text").toString();
    EXPECT_TRUE(html.contains(QStringLiteral(">12.5 GB</span>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;"))) << "the text is escaped, not read as markup";
    EXPECT_FALSE(html.contains(QStringLiteral(">Free</span>")));
}

// Walks the palette tables instead of a list of its own, so a new entry without a matching
// property fails here: property() then returns an invalid variant, whose colour does not equal the
// resolved one.
TEST(AppColors, DeclaresEveryPaletteChartAndGradientNameAsAProperty) {
    AppearanceOverride dark(QStringLiteral("dark"), /*reduceMotion=*/true);
    kit::AppColors colors;
    for (const auto& entry : theme::paletteColors()) {
        // The copy gives property() the null-terminated name it needs.
        const std::string name(entry.name);
        SCOPED_TRACE(name);
        EXPECT_EQ(colors.property(name.c_str()).value<QColor>(), theme::resolve(entry.color, theme::ColorScheme::dark));
    }
    for (const auto& entry : theme::chartColors()) {
        const std::string name(entry.name);
        SCOPED_TRACE(name);
        // Chart colours live on a nested object, not on AppColors itself.
        EXPECT_EQ(colors.chart()->property(name.c_str()).value<QColor>(),
                  theme::resolve(entry.color, theme::ColorScheme::dark));
    }
    for (const auto& gradient : theme::paletteGradients()) {
        const std::string name(gradient.name);
        SCOPED_TRACE(name);
        // Only the number of stops is compared, not their colours or positions. A missing gradient
        // property gives an empty map and so a size of 0.
        EXPECT_EQ(colors.property(name.c_str()).toMap().value(QStringLiteral("stops")).toList().size(),
                  qsizetype(gradient.stops.size()));
    }
    EXPECT_TRUE(colors.isDark());
}

}  // namespace
}  // namespace vantorel
