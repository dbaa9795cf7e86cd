/*
 * Checks how Appearance turns a mode string and a desktop's optional answers into dark or light
 * and into reduced motion, and how values from the desktop portal are decoded. Tests that need a
 * desktop hand in a FakeDesktop, change its fields and then call the stored handler to announce
 * the change. The portal test calls the decoding functions directly, with values nested in D-Bus
 * variants.
 */
#include <gtest/gtest.h>

#include <QDBusVariant>

#include "Theme/Appearance.h"

namespace vantorel::theme {
namespace {

struct FakeDesktop final : DesktopSettings {
    std::optional<bool> dark;
    std::optional<bool> animates;
    std::function<void()> handler;

    std::optional<bool> prefersDark() override { return dark; }
    std::optional<bool> animationsEnabled() override { return animates; }
    void setChangeHandler(std::function<void()> h) override { handler = std::move(h); }
};

struct ModeCase {
    const char* mode;
    std::optional<bool> desktopDark;
    bool expectDark;
};

TEST(Appearance, ResolvesTheModeAgainstTheDesktopPreference) {
    const ModeCase cases[] = {
        {"light", true, false},   {"dark", false, true},           {"system", true, true},
        {"system", false, false}, {"system", std::nullopt, false},  // no preference: light
        {"sepia", true, true},                                      // unknown modes follow the system
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode));
        auto desktop = std::make_unique<FakeDesktop>();
        desktop->dark = c.desktopDark;
        Appearance appearance(std::move(desktop));
        appearance.setMode(QString::fromLatin1(c.mode));
        EXPECT_EQ(appearance.isDark(), c.expectDark);
    }
}

TEST(Appearance, UnknownModeReadsAsSystem) {
    Appearance appearance(nullptr);
    appearance.setMode(QStringLiteral("dark"));
    // Matching is case-sensitive, so this unknown name replaces the earlier dark mode with system
    // instead of leaving it in place. With no desktop to ask, system then resolves to light.
    appearance.setMode(QStringLiteral("Dark"));
    EXPECT_EQ(appearance.mode(), QStringLiteral("system"));
    EXPECT_FALSE(appearance.isDark());
}

TEST(Appearance, FollowsADesktopSwitchOnlyUnderSystemMode) {
    auto desktop = std::make_unique<FakeDesktop>();
    // The raw pointer is taken before the move hands ownership over, and the test relies on the
    // Appearance to keep the fake alive.
    FakeDesktop* fake = desktop.get();
    Appearance appearance(std::move(desktop));
    int changes = 0;
    QObject::connect(&appearance, &Appearance::isDarkChanged, [&] { ++changes; });

    fake->dark = true;
    // Changing the field signals nothing by itself. The handler must have been set by now, as
    // calling an empty std::function throws.
    fake->handler();
    EXPECT_TRUE(appearance.isDark());
    EXPECT_EQ(changes, 1);

    appearance.setMode(QStringLiteral("light"));
    // Both values are announced, ending on dark, so a light result cannot come from the desktop's
    // last answer.
    fake->dark = false;
    fake->handler();
    fake->dark = true;
    fake->handler();
    EXPECT_FALSE(appearance.isDark());
}

TEST(Appearance, DesktopAnimationSettingWinsOverTheApplicationSetting) {
    auto desktop = std::make_unique<FakeDesktop>();
    FakeDesktop* fake = desktop.get();
    Appearance appearance(std::move(desktop));

    appearance.setReduceMotionSetting(true);
    EXPECT_TRUE(appearance.reduceMotion()) << "the desktop says nothing, so the application decides";

    // The desktop's answer is the inverse of reduceMotion: animations on gives false, although the
    // application setting is still true.
    fake->animates = true;
    fake->handler();
    EXPECT_FALSE(appearance.reduceMotion());

    fake->animates = false;
    fake->handler();
    appearance.setReduceMotionSetting(false);
    EXPECT_TRUE(appearance.reduceMotion());
}

// Puts the value inside depth nested D-Bus variants, one more layer per pass from the inside out;
// depth 0 returns it unchanged.
QVariant wrapped(const QVariant& value, int depth) {
    QVariant result = value;
    for (int i = 0; i < depth; ++i) result = QVariant::fromValue(QDBusVariant(result));
    return result;
}

TEST(Appearance, ReadsThePortalsColourSchemeValues) {
    struct Case {
        QVariant value;
        std::optional<bool> prefersDark;
    };
    // Unsigned 1 reads as dark at depth 1 or 2. The bool and the string would both convert to 1 in
    // Qt, so their rows show that the stored type counts, not just what it converts to.
    const Case cases[] = {
        {wrapped(QVariant(uint(1)), 2), true},
        {wrapped(QVariant(uint(2)), 2), false},
        {wrapped(QVariant(uint(0)), 2), std::nullopt},
        {wrapped(QVariant(uint(1)), 1), true},
        {QVariant(uint(7)), std::nullopt},
        {wrapped(QVariant(true), 2), std::nullopt},
        {wrapped(QVariant(QStringLiteral("1")), 2), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(prefersDarkFromPortal(cases[i].value), cases[i].prefersDark);
    }
    EXPECT_EQ(booleanFromPortal(wrapped(QVariant(false), 2)), false);
    EXPECT_EQ(booleanFromPortal(wrapped(QVariant(uint(0)), 2)), std::nullopt);
}

}  // namespace
}  // namespace vantorel::theme
