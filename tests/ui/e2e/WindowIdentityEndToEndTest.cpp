#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStandardPaths>

#include <chrono>
#include <fstream>
#include <string>

#include "EndToEndSupport.h"
#include "support/PrivateSessionBus.h"

namespace vantorel::e2e {
namespace {

// The value of `key` in the main group of the installed desktop file.
std::string desktopFileValue(const std::string& key) {
    std::ifstream file(VANTOREL_SOURCE_DIR "/packaging/local.vantorel.app.desktop");
    bool inMainGroup = false;
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with('[')) inMainGroup = line == "[Desktop Entry]";
        if (inMainGroup && line.starts_with(key + "=")) return line.substr(key.size() + 1);
    }
    return {};
}

// An X server of the test's own, on a display number it picked itself.
class VirtualDisplay {
public:
    bool start(const QString& program) {
        server_.setProgram(program);
        server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        server_.start();
        if (!server_.waitForStarted()) return false;
        // The server writes its display number once it accepts clients.
        return AppDriver::waitFor([&] {
            said_ += QString::fromLocal8Bit(server_.readAllStandardOutput());
            return said_.contains(QLatin1Char('\n'));
        });
    }
    QString display() const { return QLatin1Char(':') + said_.trimmed(); }
    ~VirtualDisplay() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.terminate();
        if (!server_.waitForFinished(30'000)) {
            server_.kill();
            server_.waitForFinished();
        }
    }

private:
    QProcess server_;
    QString said_;
};

// The class half of the window's WM_CLASS ("instance", "class"), found by
// the window's title among the server's windows; empty while there is none.
QString windowClass(const QProcessEnvironment& environment, const QString& title) {
    const auto tree = run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, environment);
    const QRegularExpression titled(QStringLiteral("(0x[0-9a-f]+) \"%1\"").arg(QRegularExpression::escape(title)));
    auto windows = titled.globalMatch(tree.output);
    while (windows.hasNext()) {
        const auto id = windows.next().captured(1);
        const auto property =
            run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_CLASS")}, environment);
        static const QRegularExpression classes(QStringLiteral("WM_CLASS\\(STRING\\) = \"([^\"]*)\", \"([^\"]*)\""));
        if (const auto match = classes.match(property.output); match.hasMatch()) return match.captured(2);
    }
    return {};
}

class WindowIdentityEndToEnd : public EndToEnd {};

// A task bar groups a window under the launcher whose desktop file names the
// window's class, and a tray shows the icon the application set before it
// asked to be shown.
TEST_F(WindowIdentityEndToEnd, TheWindowsClassIsTheOneItsDesktopFileNamesAndTheTrayIconHasItsImage) {
    const auto xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const auto xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    const auto xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    if (xvfb.isEmpty() || xprop.isEmpty() || xwininfo.isEmpty())
        GTEST_SKIP() << "this machine has no virtual X server with xprop and xwininfo";
    const std::string declared = desktopFileValue("StartupWMClass");
    ASSERT_FALSE(declared.empty()) << "the desktop file names no window class";

    const auto runFolder = freshRunFolder("window-identity");
    const auto home = runFolder / "home";
    // The tray icon on, so it is shown at the start.
    AppDriver::makeReturningUser(home, true);

    // The session bus a desktop has, of the test's own: the tray looks for
    // a host of tray icons there.
    fixtures::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon could not be started";
    VirtualDisplay display;
    ASSERT_TRUE(display.start(xvfb)) << "the virtual X server did not start";
    AppDriver app(runFolder);
    auto environment = app.environment(home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display.display());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
    ASSERT_TRUE(hasSidebar(app)) << "the window opened without its sidebar";

    QString shownClass;
    ASSERT_TRUE(AppDriver::waitFor([&] {
        shownClass = windowClass(environment, QStringLiteral("Brisklet"));
        return !shownClass.isEmpty();
    })) << "no window titled Brisklet on "
        << display.display().toStdString();
    EXPECT_EQ(shownClass.toStdString(), declared);

    QString printed = app.output();
    app.stop();
    printed += app.output();
    EXPECT_FALSE(printed.contains(QLatin1String("No Icon set"))) << printed.toStdString();
}

}  // namespace
}  // namespace vantorel::e2e
