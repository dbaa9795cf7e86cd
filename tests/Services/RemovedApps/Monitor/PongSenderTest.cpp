// Pongs on a private session bus, sent by real processes: only one whose
// executable is this bundle's agent counts.
#include <gtest/gtest.h>

#include <filesystem>

#include <QProcess>
#include <QTemporaryDir>

#include "Services/RemovedApps/Monitor/WatchChannel.h"
#include "support/PrivateSessionBus.h"

using namespace vantorel;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class PongSenders : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon is not available";
        ASSERT_TRUE(folder.isValid());
        base = fs::path(folder.path().toStdString());
        agent = base / "Brisklet.app/Contents/MacOS/local.vantorel.watch";
        fs::create_directories(agent.parent_path());
        fs::copy_file(VANTOREL_WATCH_TEST_SENDER, agent);
        fs::permissions(agent, fs::perms(0755));
        link = base / "agent-link";
        fs::create_symlink(agent, link);
        channel = std::make_unique<BusWatchChannel>(bus.connect(QStringLiteral("monitor")), agent.string());
        QObject::connect(channel.get(), &WatchChannel::pong, [this](const QString& path) { pongs << path; });
    }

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
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        process->setProcessEnvironment(environment);
        process->start(program, arguments);
        ASSERT_TRUE(process->waitForStarted(10000));
        if (staysConnected) {
            ASSERT_TRUE(fixtures::runEventLoopUntil([&] { return process->canReadLine(); }, 20s).finished);
            ASSERT_EQ(process->readLine().trimmed(), "sent");
        } else {
            ASSERT_TRUE(process->waitForFinished(20000));
        }
        senders.push_back(std::move(process));
    }

    void sendAsAgentCopy(const fs::path& program, const std::string& payload) {
        send(QString::fromStdString(program.string()),
             {bus.address(), QStringLiteral("pong"), QString::fromStdString(payload)}, true);
    }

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
    if (fs::exists("/usr/bin/dbus-send")) {
        send(QStringLiteral("/usr/bin/dbus-send"),
             {QStringLiteral("--bus=") + bus.address(), QStringLiteral("--type=signal"),
              QStringLiteral("/local/vantorel/watch"), QStringLiteral("local.vantorel.watch.pong"),
              QStringLiteral("string:") + QString::fromStdString(agent.string())},
             false);
    }
    // Another program that stays on the bus, so it can be asked who it is.
    sendAsAgentCopy(VANTOREL_WATCH_TEST_SENDER, agent.string());
    sendAsAgentCopy(agent, link.string());
    ASSERT_TRUE(fixtures::runEventLoopUntil([&] { return !pongs.isEmpty(); }, 20s).finished);
    EXPECT_EQ(pongs, QStringList{QString::fromStdString(link.string())});
}

}  // namespace
