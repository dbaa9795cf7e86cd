#include <gtest/gtest.h>

#include <QProcess>

#include <chrono>
#include <memory>

#include <nlohmann/json.hpp>

#include "EndToEndSupport.h"

namespace vantorel::e2e {
namespace {

bool reachableChecked(AppDriver& app, const QString& name) {
    return isChecked(app, name);
}

// Flips a start-up switch by a click and waits until it reads `on`.
bool reachableSwitch(AppDriver& app, const char* name, bool on) {
    const QString switchName = QString::fromLatin1(name);
    if (reachableChecked(app, switchName) == on) return true;
    return app.click(switchName) &&
           AppDriver::waitFor([&] { return reachableChecked(app, switchName) == on; }, std::chrono::seconds(10));
}

bool reachableOpenStartupSettings(AppDriver& app) {
    return AppDriver::waitFor([&] { return app.find(QStringLiteral("nav.settings")).has_value(); },
                              std::chrono::seconds(30)) &&
           app.click(QStringLiteral("nav.settings")) &&
           AppDriver::waitFor([&] { return app.isShown(QStringLiteral("settingsView")); }, std::chrono::seconds(10)) &&
           scrollIntoView(app, QStringLiteral("settingsView"), QStringLiteral("settings.scroll"),
                          QStringLiteral("settings.startup.hideTaskBar"));
}

// A second start of the application, as a person starts it again from the
// desktop: it hands over to the running one and ends. Its exit code.
int reachableStartAgain(const AppDriver& app, const fs::path& home) {
    QProcess again;
    again.setProcessEnvironment(app.environment(home));
    again.setProcessChannelMode(QProcess::MergedChannels);
    again.start(QStringLiteral(VANTOREL_EXECUTABLE), {});
    if (!again.waitForFinished(60'000)) {
        again.kill();
        again.waitForFinished(5'000);
        ADD_FAILURE() << "the second start did not end: " << again.readAll().toStdString();
        return -1;
    }
    return again.exitStatus() == QProcess::NormalExit ? again.exitCode() : -1;
}

class ReachableEndToEnd : public EndToEnd {
protected:
    // A returning user's application with the tray icon off, started on a
    // home of its own, its Settings tab open at the start-up switches.
    void startOnStartupSettings(const std::string& name) {
        const auto runFolder = freshRunFolder(name);
        home = runFolder / "home";
        fs::create_directories(home);
        AppDriver::makeReturningUser(home);
        app = std::make_unique<AppDriver>(runFolder);
        ASSERT_TRUE(app->start(QStringLiteral(VANTOREL_EXECUTABLE), {}, app->environment(home)))
            << app->output().toStdString();
        ASSERT_TRUE(reachableOpenStartupSettings(*app));
    }

    fs::path home;
    std::unique_ptr<AppDriver> app;
};

// With the tray icon on, hiding the task-bar entry and then turning the tray
// icon off leaves a window whose close must quit: nothing else could bring
// the application back.
TEST_F(ReachableEndToEnd, ClosingTheLastWindowQuitsOnceTheTrayIconIsOffAfterTheTaskBarEntryWasHidden) {
    ASSERT_NO_FATAL_FAILURE(startOnStartupSettings("reachable-quits"));
    AppDriver& app = *this->app;
    ASSERT_TRUE(reachableSwitch(app, "settings.startup.tray", true));
    ASSERT_TRUE(reachableSwitch(app, "settings.startup.hideTaskBar", true));
    ASSERT_TRUE(reachableSwitch(app, "settings.startup.tray", false));
    EXPECT_TRUE(
        AppDriver::waitFor([&] { return !reachableChecked(app, QStringLiteral("settings.startup.hideTaskBar")); },
                           std::chrono::seconds(5)))
        << "the task-bar entry comes back with the tray icon gone";

    ASSERT_TRUE(app.closeWindow());
    const auto exitCode = app.waitForExit();
    ASSERT_TRUE(exitCode.has_value()) << "closing the last window left the application running unseen";
    EXPECT_EQ(*exitCode, 0) << app.output().toStdString();
}

// With the tray icon on, closing the window keeps the application; a second
// start then shows the window again, whatever became of its task-bar entry.
TEST_F(ReachableEndToEnd, ASecondStartShowsTheWindowOfAnApplicationLeftRunningInTheTray) {
    ASSERT_NO_FATAL_FAILURE(startOnStartupSettings("reachable-second-start"));
    AppDriver& app = *this->app;
    ASSERT_TRUE(reachableSwitch(app, "settings.startup.tray", true));
    ASSERT_TRUE(reachableSwitch(app, "settings.startup.hideTaskBar", true));

    ASSERT_TRUE(app.closeWindow());
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.find(QStringLiteral("nav.settings")).has_value(); },
                                   std::chrono::seconds(10)))
        << "the window closed";
    EXPECT_FALSE(app.waitForExit(std::chrono::seconds(2)).has_value()) << "the tray icon keeps the application";

    EXPECT_EQ(reachableStartAgain(app, home), 0);
    EXPECT_TRUE(
        AppDriver::waitFor([&] { return app.isShown(QStringLiteral("nav.settings")); }, std::chrono::seconds(30)))
        << "the second start showed no window";

    // Now the other way round: the tray icon goes off with the entry
    // hidden, and the next close quits.
    ASSERT_TRUE(reachableOpenStartupSettings(app));
    ASSERT_TRUE(reachableSwitch(app, "settings.startup.tray", false));
    ASSERT_TRUE(app.closeWindow());
    const auto exitCode = app.waitForExit();
    ASSERT_TRUE(exitCode.has_value()) << "closing the last window left the application running unseen";
    EXPECT_EQ(*exitCode, 0) << app.output().toStdString();
}

}  // namespace
}  // namespace vantorel::e2e
