// The built agent as a plain child process (not a test host) in a fixture
// home, on a private bus that users other than the test's may join.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>

#include "Services/RemovedApps/RemovedAppHandoff.h"
#include "support/PrivateSessionBus.h"
#include "support/ProcessEnd.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;
namespace Handoff = vantorel::RemovedAppHandoff;
using namespace std::chrono_literals;

namespace {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return fixtures::runEventLoopUntil(done, limit).finished;
}

std::string readText(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void copyExecutable(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms(0755));
}

}  // namespace

// Collects the pongs the agent sends.
class PongListener : public QObject {
    Q_OBJECT
public:
    QStringList pongs;
public Q_SLOTS:
    void pong(const QString& path) { pongs << path; }
};

namespace {

class AgentEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon is not available";
        // Everything a second user must reach lies in a folder anyone may
        // enter.
        std::string pattern = "/tmp/vantorel-watch-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        shared = pattern;
        fs::permissions(shared, fs::perms(0755));

        ownBundle = shared / "Own.app";
        copyExecutable(VANTOREL_WATCH_EXECUTABLE, Handoff::agentExecutable(ownBundle));
        launchLog = shared / "launched.txt";
        const auto vantorel = Handoff::applicationExecutable(ownBundle);
        std::ofstream(vantorel) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << launchLog.string() << "'\n";
        fs::permissions(vantorel, fs::perms(0755));

        applications = home.makeFolder("Applications");
        for (const char* name : {"Foo", "Bar", "Baz"})
            home.tree().writeAppBundle(applications.string(), name, std::string("com.example.") + name);
        trash = home.makeFolder(".local/share/Trash/files");
        handoffRoot = home.path(".local/share/Vantorel");

        connection = bus.connect(QStringLiteral("e2e"));
        ASSERT_TRUE(connection.connect({}, QStringLiteral("/local/vantorel/watch"),
                                       QStringLiteral("local.vantorel.watch"), QStringLiteral("pong"), &listener,
                                       SLOT(pong(QString))));
        startAgent();
    }

    void TearDown() override {
        for (auto* process : {&agent, &sender}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        std::error_code ignored;
        if (!shared.empty()) fs::remove_all(shared, ignored);
    }

    void startAgent() {
        auto environment = QProcessEnvironment::systemEnvironment();
        for (const auto& key : environment.keys())
            if (key.startsWith(QStringLiteral("XCTest"))) environment.remove(key);
        const auto set = [&](const char* key, const fs::path& value) {
            environment.insert(QString::fromLatin1(key), QString::fromStdString(value.string()));
        };
        set("HOME", home.home());
        set("XDG_DATA_HOME", home.path(".local/share"));
        set("XDG_CONFIG_HOME", home.path(".config"));
        set("XDG_CACHE_HOME", home.path(".cache"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        // The leak report of a child would turn its exit status into a
        // failure that is not the agent's answer.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        agent.setProcessEnvironment(environment);
        agent.setStandardOutputFile(QString::fromStdString((shared / "agent.out").string()));
        agent.setStandardErrorFile(QString::fromStdString((shared / "agent.err").string()));
        agent.start(QString::fromStdString(Handoff::agentExecutable(ownBundle).string()), {});
        ASSERT_TRUE(agent.waitForStarted(10000));
        ASSERT_TRUE(answersPing()) << readText(shared / "agent.err");
    }

    // Pings until a pong comes back, at most a bounded while.
    bool answersPing() {
        const auto before = listener.pongs.size();
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto ping = QDBusMessage::createSignal(QStringLiteral("/local/vantorel/watch"),
                                                   QStringLiteral("local.vantorel.watch"), QStringLiteral("ping"));
            ping << QString();
            connection.send(ping);
            if (waitUntil([&] { return listener.pongs.size() > before; }, 200ms)) return true;
            if (agent.state() == QProcess::NotRunning) return false;
        }
        return false;
    }

    std::vector<std::string> launches() {
        std::vector<std::string> lines;
        std::istringstream in(readText(launchLog));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::vector<std::string> recordPaths() {
        std::vector<std::string> paths;
        for (const auto& record : Handoff::pending(handoffRoot, std::chrono::system_clock::now()))
            paths.push_back(record.path);
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    // Starts the sender of one owner notice, as `uid`, from `program`, with
    // `extra` in its environment.
    void announce(const fs::path& program, const fs::path& announced, uid_t uid = 0,
                  const std::vector<std::pair<QString, QString>>& extra = {}) {
        QStringList arguments{bus.address(), QStringLiteral("owner"), QString::fromStdString(announced.string())};
        QString executable = QString::fromStdString(program.string());
        if (uid != 0) {
            arguments.prepend(executable);
            arguments.prepend(QStringLiteral("--"));
            arguments.prepend(QStringLiteral("--clear-groups"));
            arguments.prepend(QStringLiteral("--regid=%1").arg(uid));
            arguments.prepend(QStringLiteral("--reuid=%1").arg(uid));
            executable = QStringLiteral("/usr/bin/setpriv");
        }
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        for (const auto& [name, value] : extra) environment.insert(name, value);
        sender.setProcessEnvironment(environment);
        sender.start(executable, arguments);
        ASSERT_TRUE(sender.waitForStarted(10000));
        ASSERT_TRUE(waitUntil([&] { return sender.canReadLine() || sender.state() == QProcess::NotRunning; }))
            << "the sender did not report";
        ASSERT_EQ(sender.readLine().trimmed(), "sent")
            << "exit " << sender.exitCode() << ": " << sender.readAllStandardError().toStdString();
    }

    void stopSender() {
        sender.kill();
        sender.waitForFinished(5000);
    }

    fixtures::PrivateSessionBus bus{fixtures::PrivateSessionBus::Access::anyUser};
    fixtures::TempHome home;
    fs::path shared, ownBundle, launchLog, applications, trash, handoffRoot;
    QDBusConnection connection{QStringLiteral("none")};
    PongListener listener;
    QProcess agent;
    QProcess sender;
};

TEST_F(AgentEndToEnd, HandsOffATrashedAppButNotAnIgnoredOne) {
    EXPECT_EQ(listener.pongs.last().toStdString(), Handoff::agentExecutable(ownBundle).string());

    fs::rename(applications / "Foo.app", trash / "Foo.app");
    ASSERT_TRUE(waitUntil([&] { return launches().size() == 3; })) << readText(shared / "agent.err");
    EXPECT_EQ(launches(),
              (std::vector<std::string>{"-removedApps.launchedForReview", "YES", "vantorel://removed-apps"}));
    EXPECT_EQ(recordPaths(), (std::vector<std::string>{(applications / "Foo.app").string()}));

    // Bar is ignored, Baz is not: once Baz is handed off, Bar was judged.
    Handoff::ignore(handoffRoot, {(applications / "Bar.app").string()}, std::chrono::system_clock::now());
    fs::rename(applications / "Bar.app", trash / "Bar.app");
    fs::rename(applications / "Baz.app", trash / "Baz.app");
    ASSERT_TRUE(waitUntil([&] { return launches().size() == 6; }));
    EXPECT_EQ(recordPaths(),
              (std::vector<std::string>{(applications / "Baz.app").string(), (applications / "Foo.app").string()}));
}

TEST_F(AgentEndToEnd, ObeysAnOwnerNoticeOnlyFromTheInstalledApplication) {
    const auto other = shared / "Other.app";
    const auto otherAgent = Handoff::agentExecutable(other);
    copyExecutable(VANTOREL_WATCH_EXECUTABLE, otherAgent);
    const auto otherApplication = Handoff::applicationExecutable(other);
    copyExecutable(VANTOREL_WATCH_TEST_SENDER, otherApplication);
    const auto straySender = shared / "bin/sender";
    copyExecutable(VANTOREL_WATCH_TEST_SENDER, straySender);

    // Anyone on the bus, with dbus-send.
    QProcess dbusSend;
    dbusSend.start(QStringLiteral("/usr/bin/dbus-send"),
                   {QStringLiteral("--bus=") + bus.address(), QStringLiteral("--type=signal"),
                    QStringLiteral("/local/vantorel/watch"), QStringLiteral("local.vantorel.watch.owner"),
                    QStringLiteral("string:") + QString::fromStdString(otherAgent.string())});
    ASSERT_TRUE(dbusSend.waitForFinished(10000));
    ASSERT_EQ(dbusSend.exitCode(), 0);
    EXPECT_TRUE(answersPing());

    // A program of this user that is not the announced bundle's application.
    announce(straySender, otherAgent);
    EXPECT_TRUE(answersPing());
    stopSender();

    // The announced bundle's application, but run by another user (one the
    // user database knows: the bus refuses users it cannot look up).
    if (const passwd* other = ::getpwnam("nobody"); ::getuid() == 0 && other && other->pw_uid != 0) {
        announce(otherApplication, otherAgent, other->pw_uid);
        EXPECT_TRUE(answersPing());
        stopSender();
    }

    // The announced bundle's own application, a copy that names itself: the
    // agent was registered from another bundle, whose application it is not.
    announce(otherApplication, otherAgent);
    EXPECT_TRUE(answersPing());
    stopSender();

    // The application of the bundle the agent runs from, but with a library
    // the loader adds from its environment (one that cannot be found is
    // enough to be set): that library speaks for whoever wrote it.
    copyExecutable(VANTOREL_WATCH_TEST_SENDER, Handoff::applicationExecutable(ownBundle));
    for (const char* variable : {"LD_PRELOAD", "LD_AUDIT"}) {
        announce(Handoff::applicationExecutable(ownBundle), otherAgent, 0,
                 {{QString::fromLatin1(variable), QString::fromStdString((shared / "libspeaksforme.so").string())}});
        EXPECT_TRUE(answersPing()) << variable;
        stopSender();
    }

    // The application of the bundle the agent runs from: the agent steps
    // aside for the copy that application names. It may have ended while
    // the announcement's wait let events run.
    announce(Handoff::applicationExecutable(ownBundle), otherAgent);
    ASSERT_TRUE(fixtures::hasEnded(agent, 20s));
    EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent.exitCode(), 0);
}

}  // namespace

#include "AgentEndToEndTest.moc"
