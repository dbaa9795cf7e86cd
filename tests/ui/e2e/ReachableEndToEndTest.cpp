#include <gtest/gtest.h>

#include <QProcess>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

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
// desktop: it hands over to the running one and ends. Its exit code. One
// that found no instance runs as an application of its own instead, which
// fails the case as soon as it shows: the second start gets an automation
// socket of its own, which only such an application opens.
int reachableStartAgain(const AppDriver& app, const fs::path& home) {
    const auto ownSocket = app.socketPath().parent_path() / "again.socket";
    auto environment = app.environment(home);
    environment.insert(QStringLiteral("VANTOREL_AUTOMATION_SOCKET"), QString::fromStdString(ownSocket.string()));
    QProcess again;
    again.setProcessEnvironment(environment);
    again.setProcessChannelMode(QProcess::MergedChannels);
    again.start(QStringLiteral(VANTOREL_EXECUTABLE), {});
    const bool ended = AppDriver::waitFor(
        [&] { return again.state() == QProcess::NotRunning || fs::exists(ownSocket); }, std::chrono::seconds(60));
    if (again.state() != QProcess::NotRunning) {
        again.kill();
        again.waitForFinished(5'000);
        ADD_FAILURE() << (ended ? "the second start found no running instance and runs as a second application: "
                                : "the second start neither handed over nor ended within a minute: ")
                      << again.readAll().toStdString();
        return -1;
    }
    return again.exitStatus() == QProcess::NormalExit ? again.exitCode() : -1;
}

class ReachableEndToEnd : public EndToEnd {
protected:
    // A returning user's application with the tray icon off, started on a
    // home of its own; `runtimeLength` sets the length of its runtime
    // folder's path.
    void startReturningUser(const std::string& name, std::optional<std::size_t> runtimeLength = std::nullopt) {
        const auto runFolder = freshRunFolder(name);
        home = runFolder / "home";
        fs::create_directories(home);
        AppDriver::makeReturningUser(home);
        app = std::make_unique<AppDriver>(runFolder);
        if (runtimeLength) {
            // Inside the driver's private folder, which goes with it.
            const auto base = app->runtimeFolder().parent_path().string() + "/runtime-";
            ASSERT_GT(*runtimeLength, base.size());
            app->setRuntimeFolder(base + std::string(*runtimeLength - base.size(), 'r'));
        }
        ASSERT_TRUE(app->start(QStringLiteral(VANTOREL_EXECUTABLE), {}, app->environment(home)))
            << app->output().toStdString();
    }

    // The same, its Settings tab open at the start-up switches.
    void startOnStartupSettings(const std::string& name) {
        ASSERT_NO_FATAL_FAILURE(startReturningUser(name));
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

// A runtime folder whose path leaves no room in a socket's address for the
// instance's socket: a second start still finds the first and hands over,
// and one window shows, the first's.
TEST_F(ReachableEndToEnd, ASecondStartHandsOverWhateverTheLengthOfTheRuntimeFolder) {
    ASSERT_NO_FATAL_FAILURE(startReturningUser("reachable-long-runtime", 120));
    AppDriver& app = *this->app;
    ASSERT_EQ(app.runtimeFolder().string().size(), 120u);
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("nav.settings")); }))
        << "the first start showed no window";

    EXPECT_EQ(reachableStartAgain(app, home), 0);
    EXPECT_TRUE(app.isShown(QStringLiteral("nav.settings"))) << app.output().toStdString();
}

// A start that cannot make its socket says so and ends: run on, it could not
// be found by the next start, which would then run a second copy beside it.
TEST_F(ReachableEndToEnd, AStartThatCannotListenSaysSoAndEndsInsteadOfRunningUnfound) {
    const auto runFolder = freshRunFolder("reachable-cannot-listen");
    home = runFolder / "home";
    fs::create_directories(home);
    AppDriver::makeReturningUser(home);
    const AppDriver driver(runFolder);
    auto environment = driver.environment(home);
    // No folder can be made below a file.
    const auto file = driver.runtimeFolder().parent_path() / "file";
    std::ofstream(file) << "x";
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((file / "runtime").string()));
    QProcess start;
    start.setProcessEnvironment(environment);
    start.setProcessChannelMode(QProcess::MergedChannels);
    start.start(QStringLiteral(VANTOREL_EXECUTABLE), {});
    const bool ended =
        AppDriver::waitFor([&] { return start.state() == QProcess::NotRunning || fs::exists(driver.socketPath()); },
                           std::chrono::seconds(60));
    if (start.state() != QProcess::NotRunning) {
        start.kill();
        start.waitForFinished(5'000);
        FAIL() << (ended ? "the start runs without its socket: " : "the start did not end within a minute: ")
               << start.readAll().toStdString();
    }
    const auto output = start.readAll().toStdString();
    EXPECT_EQ(start.exitCode(), 69) << output;
    EXPECT_NE(output.find("Brisklet could not make sure only one copy runs: "), std::string::npos) << output;
}

}  // namespace
}  // namespace vantorel::e2e
