/*
 * Drives the real application through its settings tab twice on one home folder, to show that
 * preferences set by clicks survive a restart. The first run clicks choices, quits, and then has
 * its results read from outside: the stored defaults JSON and the autostart entry. The second run
 * must show the same choices as checked, and then turns the tray off again. The home folder links
 * the two runs, so the order matters: the files are read after the first process has ended and
 * before the second starts. Small helpers handle scrolling, checked states, screenshot pixels and
 * the stored JSON.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QDateTime>
#include <QImage>

#include <chrono>

#include <nlohmann/json.hpp>

#include "EndToEndSupport.h"

namespace vantorel::e2e {
namespace {

class SettingsEndToEnd : public EndToEnd {};

// Scrolls the tab until the item sits wholly inside the window.
bool settingsScrollIntoView(AppDriver& app, const QString& name) {
    return scrollIntoView(app, QStringLiteral("settingsView"), QStringLiteral("settings.scroll"), name);
}

bool settingsChecked(AppDriver& app, const QString& name) {
    return isChecked(app, name);
}

// A point of the tab's own surface, left of the cards, in a screenshot.
QColor settingsBackgroundPixel(AppDriver& app, const QString& screenshot) {
    // The item's window coordinates serve directly as pixel coordinates in the screenshot; the 10
    // added to each steps inside the view's edge. A view at x 200, y 0 is sampled at (210, 10).
    const auto view = app.find(QStringLiteral("settingsView"));
    const QImage image(QString::fromStdString((app.screenshots() / screenshot.toStdString()).string()));
    // The invalid colour returned here has lightness 0, so a caller polling for a light window
    // keeps waiting when the picture cannot be read.
    if (!view || image.isNull()) return {};
    const int x = static_cast<int>(view->value("x").toDouble()) + 10;
    const int y = static_cast<int>(view->value("y").toDouble()) + 10;
    return image.pixelColor(x, y);
}

nlohmann::json settingsDefaultsOf(const fs::path& home) {
    // With exceptions off, a missing or broken file gives a discarded value instead of a throw.
    // That value is not an object, which the test checks before it reads keys.
    return nlohmann::json::parse(readText(home / ".config/local.vantorel.app/defaults.json"), nullptr, false);
}

bool settingsOpenTab(AppDriver& app) {
    return app.click(QStringLiteral("nav.settings")) &&
           AppDriver::waitFor([&] { return app.isShown(QStringLiteral("settingsView")); }, std::chrono::seconds(10));
}

TEST_F(SettingsEndToEnd, PreferencesChosenByClicksAreStoredAndShownAgainAfterARestart) {
    const auto runFolder = freshRunFolder("settings");
    const auto home = runFolder / "home";
    fs::create_directories(home);
    const auto autostart = home / ".config/autostart/local.vantorel.app.desktop";
    AppDriver::makeReturningUser(home);

    // One second of slack, in case the stored time keeps whole seconds: a switch flipped at
    // 12:00:00.9 would read 12:00:00, earlier than a start at 12:00:00.7.
    const auto startedAt = QDateTime::currentDateTimeUtc().addSecs(-1);
    {
        AppDriver app(runFolder);
        ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, app.environment(home)))
            << app.output().toStdString();
        // The launch intro ends by itself.
        ASSERT_TRUE(AppDriver::waitFor([&] { return app.find(QStringLiteral("nav.settings")).has_value(); },
                                       std::chrono::seconds(30)));
        ASSERT_TRUE(settingsOpenTab(app));
        // The starting choices differ from those clicked below, so the later checks prove a
        // change.
        EXPECT_TRUE(settingsChecked(app, QStringLiteral("settings.appearance.dark")));
        EXPECT_TRUE(settingsChecked(app, QStringLiteral("settings.size.100")));
        ASSERT_TRUE(app.screenshot(QStringLiteral("settings-dark.png")));
        const QColor dark = settingsBackgroundPixel(app, QStringLiteral("settings-dark.png"));
        EXPECT_LT(dark.lightness(), 80) << dark.name().toStdString();

        ASSERT_TRUE(app.click(QStringLiteral("settings.appearance.light")));
        // Each poll takes a fresh screenshot over the same file, since the repaint may come after
        // the click returns. The picture that ends the wait is the one sampled next.
        ASSERT_TRUE(AppDriver::waitFor(
            [&] {
                return app.screenshot(QStringLiteral("settings-light.png")) &&
                       settingsBackgroundPixel(app, QStringLiteral("settings-light.png")).lightness() > 200;
            },
            std::chrono::seconds(5)))
            << "the window did not turn light";
        const QColor light = settingsBackgroundPixel(app, QStringLiteral("settings-light.png"));

        ASSERT_TRUE(app.click(QStringLiteral("settings.size.1024")));
        ASSERT_TRUE(settingsScrollIntoView(app, QStringLiteral("settings.schedule.frequency.weekly")));
        ASSERT_TRUE(app.click(QStringLiteral("settings.schedule.enabled")));
        // Wait for the switch to read as on, so the frequency is chosen on a schedule already
        // enabled.
        ASSERT_TRUE(
            AppDriver::waitFor([&] { return settingsChecked(app, QStringLiteral("settings.schedule.enabled")); }));
        ASSERT_TRUE(app.click(QStringLiteral("settings.schedule.frequency.weekly")));
        // This row is not clicked; scrolling to it brings the startup choices into reach.
        ASSERT_TRUE(settingsScrollIntoView(app, QStringLiteral("settings.startup.hideTaskBar")));
        // Start at login depends on the tray icon: its control is disabled until the tray is
        // turned on, hence the wait for "enabled" before the click on it.
        EXPECT_FALSE(app.find(QStringLiteral("settings.startup.login"))->value("enabled").toBool());
        ASSERT_TRUE(app.click(QStringLiteral("settings.startup.tray")));
        ASSERT_TRUE(AppDriver::waitFor(
            [&] { return app.find(QStringLiteral("settings.startup.login"))->value("enabled").toBool(); }));
        ASSERT_TRUE(app.click(QStringLiteral("settings.startup.login")));
        ASSERT_TRUE(AppDriver::waitFor([&] { return settingsChecked(app, QStringLiteral("settings.startup.login")); }));
        ASSERT_TRUE(app.screenshot(QStringLiteral("settings-light-chosen.png")));

        // Quit Brisklet by its shortcut.
        ASSERT_TRUE(app.key(QStringLiteral("Ctrl+Q")));
        const auto exitCode = app.waitForExit();
        ASSERT_TRUE(exitCode.has_value()) << "Ctrl+Q did not quit";
        EXPECT_EQ(*exitCode, 0) << app.output().toStdString();

        const auto stored = settingsDefaultsOf(home);
        ASSERT_TRUE(stored.is_object());
        // Each fallback differs from the expected value, so a key that was never written fails its
        // check.
        EXPECT_EQ(stored.value("appearance.mode", ""), "light");
        EXPECT_EQ(stored.value("filter.largeFiles.size", 0), 1024);
        EXPECT_EQ(stored.value("scheduledClean.enabled", false), true);
        EXPECT_EQ(stored.value("scheduledClean.frequency", ""), "weekly");
        EXPECT_EQ(stored.value("startup.showMenuBarIcon", false), true);
        const auto enabledAt = QString::fromStdString(stored.value("scheduledClean.enabledAt", ""));
        EXPECT_TRUE(enabledAt.endsWith(QLatin1Char('Z'))) << enabledAt.toStdString();
        const auto enabledTime = QDateTime::fromString(enabledAt, Qt::ISODate);
        EXPECT_TRUE(enabledTime.isValid() && enabledTime >= startedAt &&
                    enabledTime <= QDateTime::currentDateTimeUtc().addSecs(1))
            << enabledAt.toStdString();

        ASSERT_TRUE(fs::exists(autostart));
        const auto entry = readText(autostart);
        const auto execAt = entry.find("\nExec=");
        ASSERT_NE(execAt, std::string::npos) << entry;
        // The match starts at the newline before "Exec=", so one is added to skip it and one taken
        // off the length. In "[Desktop Entry]\nExec=x --login-item\n" the newlines sit at 15 and
        // 35, giving 19 characters from 16. Without a closing newline, substr stops at the end of
        // the text.
        const auto execLine = entry.substr(execAt + 1, entry.find('\n', execAt + 1) - execAt - 1);
        EXPECT_NE(execLine.find("--login-item"), std::string::npos) << execLine;

        // Start again: everything reads as stored.
        AppDriver again(runFolder / "again");
        // A separate run folder but the same home, so what was stored there is what this start
        // reads.
        ASSERT_TRUE(again.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, again.environment(home)))
            << again.output().toStdString();
        ASSERT_TRUE(AppDriver::waitFor([&] { return again.find(QStringLiteral("nav.settings")).has_value(); },
                                       std::chrono::seconds(30)));
        // This time through the menu command "Settings…".
        ASSERT_TRUE(again.key(QStringLiteral("Ctrl+,")));
        ASSERT_TRUE(AppDriver::waitFor([&] { return again.isShown(QStringLiteral("settingsView")); },
                                       std::chrono::seconds(10)));
        for (const char* name :
             {"settings.appearance.light", "settings.size.1024", "settings.schedule.enabled",
              "settings.schedule.frequency.weekly", "settings.startup.tray", "settings.startup.login"})
            EXPECT_TRUE(AppDriver::waitFor([&] { return settingsChecked(again, QString::fromLatin1(name)); },
                                           std::chrono::seconds(5)))
                << name;
        ASSERT_TRUE(again.screenshot(QStringLiteral("settings-restarted.png")));
        // Exact equality holds because both samples come from the same plain surface in the same
        // appearance.
        EXPECT_EQ(settingsBackgroundPixel(again, QStringLiteral("settings-restarted.png")), light);

        // The tray off takes the login entry with it.
        ASSERT_TRUE(settingsScrollIntoView(again, QStringLiteral("settings.startup.hideTaskBar")));
        ASSERT_TRUE(again.click(QStringLiteral("settings.startup.tray")));
        ASSERT_TRUE(AppDriver::waitFor([&] { return !fs::exists(autostart); }, std::chrono::seconds(5)));
        EXPECT_TRUE(
            AppDriver::waitFor([&] { return !settingsChecked(again, QStringLiteral("settings.startup.login")); }));
        EXPECT_FALSE(settingsChecked(again, QStringLiteral("settings.startup.tray")));
        // Polled because the application is still running and may write after the click. The
        // fallback is true here, so a missing key does not pass for a stored false.
        EXPECT_TRUE(AppDriver::waitFor(
            [&] { return settingsDefaultsOf(home).value("startup.showMenuBarIcon", true) == false; }));
        ASSERT_TRUE(again.key(QStringLiteral("Ctrl+Q")));
        EXPECT_EQ(again.waitForExit(), std::optional<int>(0));
    }
}

}  // namespace
}  // namespace vantorel::e2e
