#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include <set>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include "EndToEndSupport.h"
#include "Utilities/Formatting.h"
#include "support/FixtureTree.h"
#include "TrayDesktop.h"
#include "support/PrivateSessionBus.h"
#include "support/ProcessEnd.h"

namespace vantorel::e2e {
namespace {

// A value of the kernel's memory table, in kB as written.
std::optional<std::uint64_t> memoryTableValue(const std::string& name) {
    std::ifstream table("/proc/meminfo");
    for (std::string line; std::getline(table, line);)
        if (line.rfind(name + ":", 0) == 0) return std::stoull(line.substr(name.size() + 1));
    return std::nullopt;
}

class MemoryToolsEndToEnd : public EndToEnd {
protected:
    void TearDown() override {
        if (fixtureApp_.state() != QProcess::NotRunning) {
            fixtureApp_.kill();
            fixtureApp_.waitForFinished(5'000);
        }
    }

    // The desktop application the sheet should offer to quit, on `bus`.
    bool startFixtureApp(const fixtures::PrivateSessionBus& bus) {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        // What the library's bus thread still holds when a process ends is
        // no concern of this test: the fixture says how it ended on its own.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        fixtureApp_.setProcessEnvironment(environment);
        fixtureApp_.start(QStringLiteral(VANTOREL_QUIT_FIXTURE), {QStringLiteral("local.vantorel.QuitFixture")});
        if (!fixtureApp_.waitForStarted(10'000)) return false;
        return AppDriver::waitFor([&] {
                   fixtureApp_.waitForReadyRead(50);
                   return fixtureApp_.readAllStandardOutput().contains("ready") ||
                          fixtureApp_.state() == QProcess::NotRunning;
               }) &&
               fixtureApp_.state() == QProcess::Running;
    }

    // The memory sheet's road from a shown window, over the fixture
    // application started on the application's bus: the figures, the quit
    // of that application, the cache clearer and Return. Screenshots are
    // numbered from `firstShot`.
    void exerciseMemorySheet(AppDriver& app, int firstShot) {
        const auto fixturePid = fixtureApp_.processId();
        const auto fixtureName =
            QString::fromStdString(readText(fs::path("/proc") / std::to_string(fixturePid) / "comm")).trimmed();
        const auto shot = [&](int number, const char* name) {
            return QStringLiteral("%1-%2.png")
                .arg(firstShot + number, 2, 10, QLatin1Char('0'))
                .arg(QLatin1String(name));
        };
        const auto isSelected = [&](const QString& name) {
            const auto item = app.find(name);
            return item && item->value("isSelected").toBool();
        };
        ASSERT_TRUE(app.click(QStringLiteral("nav.devTools")));
        ASSERT_TRUE(AppDriver::waitFor([&] { return isSelected(QStringLiteral("nav.devTools")); }));

        // 1. The sheet opens over the tab, with the machine's figures.
        ASSERT_TRUE(app.click(QStringLiteral("nav.ramTools")));
        ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("memoryToolsSheet")); }));
        EXPECT_EQ(app.text(QStringLiteral("memoryTools.title")), "RAM Booster");
        EXPECT_TRUE(isSelected(QStringLiteral("nav.ramTools")));
        EXPECT_TRUE(isSelected(QStringLiteral("nav.devTools")));
        const auto total = memoryTableValue("MemTotal");
        ASSERT_TRUE(total);
        EXPECT_EQ(app.text(QStringLiteral("memoryTools.figure.0.label")), "Physical memory");
        EXPECT_EQ(app.text(QStringLiteral("memoryTools.figure.0.value")).toStdString(),
                  formatBytes(static_cast<std::int64_t>(*total * 1024)));
        EXPECT_EQ(app.text(QStringLiteral("memoryTools.figure.1.label")), "Free pages");
        EXPECT_TRUE(aSize.match(app.text(QStringLiteral("memoryTools.figure.1.value"))).hasMatch())
            << app.text(QStringLiteral("memoryTools.figure.1.value")).toStdString();
        EXPECT_EQ(app.isShown(QStringLiteral("memoryTools.figure.2.label")), memoryTableValue("Zswap").has_value());
        if (memoryTableValue("Zswap")) {
            EXPECT_EQ(app.text(QStringLiteral("memoryTools.figure.2.label")), "Compressed");
        }

        // 2. The fixture application is listed under its command name, and quits when asked.
        const auto row = QStringLiteral("memoryTools.app.%1").arg(fixturePid);
        ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(row + ".quit"); }, std::chrono::seconds(20)))
            << app.shownNames(QStringLiteral("memoryTools.app.")).join(' ').toStdString();
        EXPECT_EQ(app.text(row + ".name"), fixtureName);
        ASSERT_TRUE(app.screenshot(shot(0, "memory-sheet")));
        ASSERT_TRUE(app.click(row + ".quit"));
        ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("alert.memoryQuit")); }));
        EXPECT_EQ(app.text(QStringLiteral("alert.memoryQuit.title")), "Quit this app?");
        EXPECT_EQ(app.text(QStringLiteral("alert.memoryQuit.message")), fixtureName);
        ASSERT_TRUE(app.screenshot(shot(1, "quit-confirmation")));
        ASSERT_TRUE(app.click(QStringLiteral("alert.memoryQuit.confirm")));
        ASSERT_TRUE(AppDriver::waitFor([&] {
            return app.text(QStringLiteral("memoryTools.message")) ==
                   QStringLiteral("Quit requested for %1.").arg(fixtureName);
        })) << app.text(QStringLiteral("memoryTools.message")).toStdString();
        // By the clock, as every wait here: a loaded two-core machine can
        // take seconds to let the fixture turn and end. A fast one has ended
        // already, seen while the waits above let events run.
        const bool ended = fixtures::hasEnded(fixtureApp_, std::chrono::seconds(30));
        const auto said = fixtureApp_.readAllStandardOutput();
        ASSERT_TRUE(ended) << "the fixture has not ended; it printed \"" << said.toStdString() << "\" and \""
                           << fixtureApp_.readAllStandardError().toStdString() << "\"";
        EXPECT_TRUE(fixtureApp_.exitStatus() == QProcess::NormalExit && fixtureApp_.exitCode() == 0 &&
                    said.contains("quit"))
            << "the fixture ended other than through its quit action (code " << fixtureApp_.exitCode()
            << "): " << said.toStdString() << fixtureApp_.readAllStandardError().toStdString();
        EXPECT_TRUE(AppDriver::waitFor([&] { return !app.isShown(row + ".quit"); }))
            << "the row goes when the app has ended, with no refresh";

        // 3. The cache clearer says so.
        ASSERT_TRUE(app.click(QStringLiteral("memoryTools.clearCache")));
        ASSERT_TRUE(AppDriver::waitFor([&] {
            return app.text(QStringLiteral("memoryTools.message")) ==
                   QString::fromUtf8("Brisklet\u2019s RAM cache cleared.");
        })) << app.text(QStringLiteral("memoryTools.message")).toStdString();
        ASSERT_TRUE(app.screenshot(shot(2, "cache-cleared")));

        // 4. Return closes the sheet; the tab row stays selected and RAM Booster no longer is.
        ASSERT_TRUE(app.key(QStringLiteral("Return")));
        ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("memoryToolsSheet")); }));
        EXPECT_TRUE(AppDriver::waitFor([&] { return !isSelected(QStringLiteral("nav.ramTools")); }));
        EXPECT_TRUE(isSelected(QStringLiteral("nav.devTools")));
    }

    QProcess fixtureApp_;
};

TEST_F(MemoryToolsEndToEnd, TheSheetShowsTheMachinesMemoryQuitsAnAppAndClearsOnlyItsOwnCaches) {
    fixtures::PrivateSessionBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "no D-Bus daemon on this machine";
    const auto runFolder = freshRunFolder("memory-tools");
    const auto home = runFolder / "home";
    fs::create_directories(home);
    ASSERT_TRUE(startFixtureApp(bus));

    AppDriver::makeReturningUser(home);
    AppDriver app(runFolder);
    auto environment = app.environment(home);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
    ASSERT_TRUE(hasSidebar(app)) << "the window opened without its sidebar";
    exerciseMemorySheet(app, 0);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(contentsOf(home / ".local/share/Trash").empty()) << "nothing of the user's was moved";
}

TEST_F(MemoryToolsEndToEnd, TheTrayPanelScansCleansOpensTheWindowAndQuits) {
    TraySession session;
    if (const auto missing = session.missing(); !missing.empty()) GTEST_SKIP() << missing;
    auto& desktop = *session.desktop;
    ASSERT_TRUE(desktop.isRegistered());

    const auto runFolder = freshRunFolder("tray-panel");
    const auto home = runFolder / "home";
    fixtures::FixtureTree tree(home);
    const fs::path caches = "Library/Caches";
    const fs::path safeOne = home / caches / "com.spotify.client";
    const fs::path safeTwo = home / caches / "com.tinyspeck.slackmacgap";
    const fs::path checkFirst = home / caches / "com.getdropbox.dropbox";
    tree.writePatternedFile((caches / "com.spotify.client/Data/offline.bnk").string(), 3'000'000, 1);
    tree.writePatternedFile((caches / "com.spotify.client/Data/index.dat").string(), 400'000, 2);
    tree.writePatternedFile((caches / "com.getdropbox.dropbox/sync/cache.bin").string(), 1'500'000, 4);
    const auto checkFirstBefore = contentsOf(checkFirst);

    // The desktop application the memory sheet quits, on the same bus.
    ASSERT_TRUE(startFixtureApp(session.bus));

    // A returning user with the menu-bar icon on, started at login: no window.
    AppDriver::makeReturningUser(home);
    {
        QFile file(QString::fromStdString((home / ".config/local.vantorel.app/defaults.json").string()));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        auto defaults = QJsonDocument::fromJson(file.readAll()).object();
        defaults.insert(QStringLiteral("startup.showMenuBarIcon"), true);
        file.resize(0);
        file.write(QJsonDocument(defaults).toJson());
    }
    AppDriver app(runFolder);
    auto environment = app.environment(home);
    session.putOn(environment);
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {QStringLiteral("--login-item")}, environment))
        << app.output().toStdString();
    ASSERT_TRUE(AppDriver::waitFor([&] { return !desktop.items().isEmpty(); }, std::chrono::seconds(30)))
        << "no tray item registered\n"
        << app.output().toStdString();
    EXPECT_FALSE(app.find(QStringLiteral("nav.appCaches"))) << "a login start shows no window";

    TrayPanel tray(app, session);

    // 1. A click on the icon opens the panel on the launch scan's result.
    // On a heavily loaded machine the panel can lose the activation it asked
    // for as it opens, and closes; a second click is what a person would do.
    ASSERT_TRUE(tray.open());
    ASSERT_TRUE(AppDriver::waitFor([&] { return tray.shows(QStringLiteral("menuBar.figureSuffix")); },
                                   std::chrono::seconds(90)))
        << tray.text(QStringLiteral("menuBar.phrase")).toStdString();
    EXPECT_EQ(tray.text(QStringLiteral("menuBar.figureSuffix")), " to clean");
    EXPECT_TRUE(aSize.match(tray.text(QStringLiteral("menuBar.figure"))).hasMatch());
    EXPECT_TRUE(tray.shows(QStringLiteral("menuBar.ago")));
    const auto firstFigure = tray.text(QStringLiteral("menuBar.figure"));
    ASSERT_TRUE(tray.screenshot(QStringLiteral("00-panel-ready.png")));

    // 2. A second safe folder, then a scan from the panel: the figure grows, and no notice comes.
    tree.writePatternedFile((caches / "com.tinyspeck.slackmacgap/Cache.db").string(), 2'000'000, 3);
    const auto safeBefore = std::pair(contentsOf(safeOne), contentsOf(safeTwo));
    ASSERT_TRUE(tray.click(QStringLiteral("menuBar.scan")));
    ASSERT_TRUE(AppDriver::waitFor(
        [&] {
            // The rows are read one request after the phrase, so a scan
            // ending in between leaves them enabled: they are judged only
            // while the phrase still shows after them. A small scan on a
            // fast build can end before the first request; its record is
            // the new figure, found "just now".
            if (tray.shows(QStringLiteral("menuBar.phrase"))) {
                const bool cleanEnabled = tray.enabled(QStringLiteral("menuBar.clean"));
                const bool scanEnabled = tray.enabled(QStringLiteral("menuBar.scan"));
                if (tray.shows(QStringLiteral("menuBar.phrase"))) {
                    EXPECT_FALSE(cleanEnabled);
                    EXPECT_FALSE(scanEnabled);
                }
            }
            return tray.shows(QStringLiteral("menuBar.figure")) &&
                   tray.text(QStringLiteral("menuBar.figure")) != firstFigure;
        },
        std::chrono::seconds(90)))
        << tray.text(QStringLiteral("menuBar.figure")).toStdString();
    EXPECT_EQ(tray.text(QStringLiteral("menuBar.figure")).toStdString(), formatBytes(5'400'000));
    EXPECT_EQ(tray.text(QStringLiteral("menuBar.ago")), "just now");
    EXPECT_EQ(desktop.notices(), 0) << "the panel stayed shown, so the scan posts no notice";

    // 3. Clean from the panel: the line moves on to the result, then to all clear.
    ASSERT_TRUE(tray.click(QStringLiteral("menuBar.clean")));
    ASSERT_TRUE(AppDriver::waitFor(
        [&] {
            if (tray.shows(QStringLiteral("menuBar.progress")) &&
                !fs::exists(app.screenshots() / "01-panel-cleaning.png"))
                tray.screenshot(QStringLiteral("01-panel-cleaning.png"));
            return tray.shows(QStringLiteral("menuBar.line.cleaned"));
        },
        std::chrono::seconds(90)));
    EXPECT_EQ(tray.text(QStringLiteral("menuBar.title")).toStdString(),
              "Moved " + formatBytes(5'400'000) + " to trash");
    ASSERT_TRUE(tray.screenshot(QStringLiteral("02-panel-cleaned.png")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return tray.text(QStringLiteral("menuBar.title")) == "You're all clear"; },
                                   std::chrono::seconds(30)));
    ASSERT_TRUE(tray.screenshot(QStringLiteral("03-panel-clear.png")));

    const auto trash = home / ".local/share/Trash";
    std::set<std::string> trashed;
    std::map<std::string, std::string> trashedContents;
    for (const auto& info : fs::directory_iterator(trash / "info")) {
        const fs::path original = trashInfoPath(info.path());
        EXPECT_TRUE(isWithin(original, safeOne) || original == safeOne || isWithin(original, safeTwo) ||
                    original == safeTwo)
            << original;
        EXPECT_TRUE(fs::exists(trash / "files" / info.path().stem())) << info.path();
        trashed.insert(original.string());
    }
    EXPECT_FALSE(fs::exists(safeOne / "Data/offline.bnk"));
    EXPECT_FALSE(fs::exists(safeTwo / "Cache.db"));
    std::map<std::string, std::string> before;
    for (const auto& [relative, bytes] : safeBefore.first) before[(safeOne / relative).string()] = bytes;
    for (const auto& [relative, bytes] : safeBefore.second) before[(safeTwo / relative).string()] = bytes;
    for (const auto& original : trashed) {
        const auto stored = trash / "files" / fs::path(original).filename();
        if (fs::is_directory(stored)) {
            for (const auto& [relative, bytes] : contentsOf(stored))
                EXPECT_EQ(bytes, before[(fs::path(original) / relative).string()]) << original << "/" << relative;
        } else {
            EXPECT_EQ(readText(stored), before[original]) << original;
        }
    }
    const auto listed = run(QStringLiteral("trash-list"), {}, environment);
    ASSERT_EQ(listed.exitCode, 0) << listed.output.toStdString();
    std::set<std::string> listedPaths;
    for (const auto& line : listed.output.split('\n', Qt::SkipEmptyParts))
        listedPaths.insert(line.section(' ', 2).toStdString());
    EXPECT_EQ(listedPaths, trashed);
    EXPECT_EQ(contentsOf(checkFirst), checkFirstBefore);
    const auto history = historyOf(home);
    ASSERT_TRUE(history.contains("entries")) << history.dump();
    EXPECT_EQ(history["entries"].size(), 1u) << history.dump();

    // 4. "Open Brisklet" brings the window and hides the panel.
    ASSERT_TRUE(tray.click(QStringLiteral("menuBar.open")));
    ASSERT_TRUE(hasSidebar(app));
    EXPECT_TRUE(AppDriver::waitFor([&] { return !tray.shows(QStringLiteral("menuBar.open")); }));

    // 5. The memory sheet in the window the panel opened.
    exerciseMemorySheet(app, 4);
    if (HasFatalFailure()) return;

    // 6. Quit from the panel ends the application with success.
    ASSERT_TRUE(tray.activateIcon());
    ASSERT_TRUE(AppDriver::waitFor([&] { return tray.shows(QStringLiteral("menuBar.quit")); }));
    const auto pid = app.processId();
    ASSERT_TRUE(tray.click(QStringLiteral("menuBar.quit")));
    EXPECT_TRUE(AppDriver::waitFor([&] { return app.processId() == 0; }, std::chrono::seconds(30)))
        << "process " << pid << " still runs";
    EXPECT_EQ(app.exitCode(), 0) << app.output().toStdString();
    std::set<std::string> afterQuit;
    for (const auto& info : fs::directory_iterator(trash / "info")) afterQuit.insert(trashInfoPath(info.path()));
    EXPECT_EQ(afterQuit, trashed);
}

}  // namespace
}  // namespace vantorel::e2e
