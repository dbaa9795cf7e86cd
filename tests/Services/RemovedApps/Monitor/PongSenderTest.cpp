// Pongs on a private session bus, sent by real processes: only one whose
// executable is this bundle's agent counts.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>

#include "Services/RemovedApps/Monitor/WatchChannel.h"
#include "support/PrivateSessionBus.h"

using namespace vantorel;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Runs the real channel against a private bus. A copy of a small sender program is placed where
// the bundle's agent would be, so that a process started from it passes for the agent. Started
// from its original place, the same program is a stranger.
class PongSenders : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp early, with no channel made. TearDown still runs and finds an
        // empty list of senders.
        if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon is not available";
        ASSERT_TRUE(folder.isValid());
        base = fs::path(folder.path().toStdString());
        agent = base / "Brisklet.app/Contents/MacOS/local.vantorel.watch";
        fs::create_directories(agent.parent_path());
        // It has to be a copy. A process started through a symlink has the target as its
        // executable, and would not count as running from the bundle.
        fs::copy_file(VANTOREL_WATCH_TEST_SENDER, agent);
        fs::permissions(agent, fs::perms(0755));
        // A second spelling of the agent's path, used as a payload that can be told apart from the
        // plain one.
        link = base / "agent-link";
        fs::create_symlink(agent, link);
        channel = std::make_unique<BusWatchChannel>(bus.connect(QStringLiteral("monitor")), agent.string());
        // Only pongs that the channel has let through reach this list.
        QObject::connect(channel.get(), &WatchChannel::pong, [this](const QString& path) { pongs << path; });
    }

    // Senders that stay connected don't end by themselves, so they are killed. The wait of up to 5
    // seconds each collects them before their QProcess goes.
    void TearDown() override {
        for (auto& sender : senders) {
            sender->kill();
            sender->waitForFinished(5000);
        }
    }

    // Runs `program` with `arguments` and waits until it has sent.
    void send(const QString& program, const QStringList& arguments, bool staysConnected) {
        auto process = std::make_unique<QProcess>();
        auto environment = QProcessEnvironment::systemEnvironment();
        // Turns off the leak check in a sender built with AddressSanitizer. Builds without it
        // ignore the variable.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        process->setProcessEnvironment(environment);
        process->start(program, arguments);
        ASSERT_TRUE(process->waitForStarted(10000));
        if (staysConnected) {
            // Waits for a whole line while this process's event loop keeps running, so bus traffic
            // is handled in the meantime. The other branch blocks until the program has ended.
            ASSERT_TRUE(fixtures::runEventLoopUntil([&] { return process->canReadLine(); }, 20s).finished);
            ASSERT_EQ(process->readLine().trimmed(), "sent");
        } else {
            ASSERT_TRUE(process->waitForFinished(20000));
        }
        // Keeps the process alive after the return. Destroying the QProcess would kill it and take
        // its connection off the bus.
        senders.push_back(std::move(process));
    }

    // Any program that takes these arguments will do, not only the agent's copy. The test below
    // also passes the sender from its original place.
    void sendAsAgentCopy(const fs::path& program, const std::string& payload) {
        send(QString::fromStdString(program.string()),
             {bus.address(), QStringLiteral("pong"), QString::fromStdString(payload)}, true);
    }

    // Declared first and so destroyed last, after the channel and the senders that use it.
    fixtures::PrivateSessionBus bus;
    QTemporaryDir folder;
    fs::path base;
    fs::path agent;
    fs::path link;
    std::unique_ptr<BusWatchChannel> channel;
    QStringList pongs;
    std::vector<std::unique_ptr<QProcess>> senders;
};

TEST_F(PongSenders, APongFromOurAgentCountsAndOneNamingItFromAnyOtherProgramDoesNot) {
    // This sender leaves the bus as soon as it has sent, so its connection may be gone by the time
    // someone asks who it was. The tool is optional and the case is left out without it.
    if (fs::exists("/usr/bin/dbus-send")) {
        send(QStringLiteral("/usr/bin/dbus-send"),
             {QStringLiteral("--bus=") + bus.address(), QStringLiteral("--type=signal"),
              QStringLiteral("/local/vantorel/watch"), QStringLiteral("local.vantorel.watch.pong"),
              QStringLiteral("string:") + QString::fromStdString(agent.string())},
             false);
    }
    // Another program that stays on the bus, so it can be asked who it is.
    sendAsAgentCopy(VANTOREL_WATCH_TEST_SENDER, agent.string());
    // The real agent sends last and names itself through the link, while the others name the plain
    // path. The single entry expected below therefore shows whose pong got through, and that its
    // text is passed on unchanged.
    sendAsAgentCopy(agent, link.string());
    ASSERT_TRUE(fixtures::runEventLoopUntil([&] { return !pongs.isEmpty(); }, 20s).finished);
    EXPECT_EQ(pongs, QStringList{QString::fromStdString(link.string())});
}

TEST_F(PongSenders, AFloodOfPongsFromOneConnectionAsksWhoSentItOnce) {
    int lookUps = 0;
    // The flooding connection belongs to this test's process, which is a user
    // process but not our agent: no pong counts, and it is named only once.
    BusWatchChannel gated(bus.connect(QStringLiteral("gated")), agent.string(), nullptr, [&](const std::string&) {
        ++lookUps;
        // The identity is true: this user and this process. It fails only because the test program
        // is not the agent's executable.
        return std::optional<BusSenderIdentity>{
            {static_cast<std::uint32_t>(::getuid()), static_cast<std::uint32_t>(::getpid())}};
    });
    QStringList heard;
    QObject::connect(&gated, &WatchChannel::pong, [&](const QString& path) { heard << path; });
    auto flooder = bus.connect(QStringLiteral("flooder"));
    // All 500 signals go out on one connection and so carry one sender name. The answer of the
    // first look-up has to serve the rest.
    for (int k = 0; k < 500; ++k) {
        auto signal = QDBusMessage::createSignal(QStringLiteral("/local/vantorel/watch"),
                                                 QStringLiteral("local.vantorel.watch"), QStringLiteral("pong"));
        signal << QString::fromStdString(agent.string());
        ASSERT_TRUE(flooder.send(signal));
    }
    // The condition is never true, so this always takes the full 2 seconds. That is needed to show
    // that nothing more arrives.
    fixtures::runEventLoopUntil([] { return false; }, 2s);
    EXPECT_EQ(lookUps, 1);
    // A refused sender is remembered as well. Without that, each of its pongs would cause a new
    // look-up.
    EXPECT_EQ(gated.senders().knownSenders(), 1u);
    EXPECT_TRUE(heard.isEmpty());
}

}  // namespace
