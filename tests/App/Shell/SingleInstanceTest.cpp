#include <gtest/gtest.h>

#include <QSignalSpy>

#include <atomic>
#include <thread>

#include "App/Shell/SingleInstance.h"
#include "ShellFixture.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace vantorel::testing;

TEST(SingleInstance, PassesOnlyTheRemovedAppsURLAndExistingAbsolutePaths) {
    fixtures::TempHome home;
    const auto app = QString::fromStdString(home.makeFolder("Applications/Tool.app").string());
    const QStringList accepted = SingleInstance::acceptedEntries(
        QStringList{"vantorel://removed-apps", "vantorel://removed-apps?then=rm", "vantorel:removed-apps",
                    "file:///etc/passwd", app, app + "/../Tool.app", "relative/Tool.app",
                    QString::fromStdString(home.path("missing.app").string()), "$(touch /tmp/x)"});
    EXPECT_EQ(accepted, (QStringList{"vantorel://removed-apps", app, app}));

    EXPECT_TRUE(SingleInstance::acceptedEntries(QByteArray("not json")).isEmpty());
    EXPECT_TRUE(SingleInstance::acceptedEntries(QByteArray("{\"a\":1}")).isEmpty());
    QByteArray huge = "[\"" + QByteArray(SingleInstance::maximumMessageBytes, 'a') + "\"]";
    EXPECT_TRUE(SingleInstance::acceptedEntries(huge).isEmpty());
    QStringList many;
    for (int index = 0; index < 100; ++index) many << "vantorel://removed-apps";
    EXPECT_EQ(SingleInstance::acceptedEntries(many).size(), SingleInstance::maximumEntries);
}

TEST(SingleInstance, ALaterStartHandsItsEntriesToTheRunningInstanceOverAPrivateSocket) {
    fixtures::TempHome home;
    const QString socket = QString::fromStdString(home.path("run/instance.socket").string());
    SingleInstance running(socket);
    EXPECT_FALSE(running.forwardToRunningInstance({}, 100)) << "nobody listens yet";
    ASSERT_TRUE(running.listen());
    EXPECT_EQ(std::filesystem::status(socket.toStdString()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    QSignalSpy activated(&running, &SingleInstance::activated);
    SingleInstance later(socket);
    ASSERT_TRUE(later.forwardToRunningInstance({"vantorel://removed-apps", "/no/such/App.app"}));
    ASSERT_TRUE(processUntil([&] { return activated.count() == 1; }));
    EXPECT_EQ(activated.first().first().toStringList(), QStringList{"vantorel://removed-apps"});
}

TEST(SingleInstance, ALaterStartHandsItsAppsToUninstallEvenNone) {
    fixtures::TempHome home;
    const QString socket = QString::fromStdString(home.path("run/instance.socket").string());
    const auto app = QString::fromStdString(home.makeFolder("Desktop/My \"Quoted\" App.app").string());
    SingleInstance running(socket);
    ASSERT_TRUE(running.listen());
    QSignalSpy requested(&running, &SingleInstance::uninstallRequested);
    SingleInstance later(socket);
    ASSERT_TRUE(later.forwardUninstall({app, "vantorel://removed-apps", "relative/A.app"}));
    ASSERT_TRUE(later.forwardUninstall({}));
    ASSERT_TRUE(processUntil([&] { return requested.count() == 2; }));
    EXPECT_EQ(requested.at(0).first().toStringList(), QStringList{app});
    EXPECT_EQ(requested.at(1).first().toStringList(), QStringList{});
}

TEST(SingleInstance, AnActionRunsInTheRunningInstanceAndItsReplyGoesBack) {
    fixtures::TempHome home;
    const QString socket = QString::fromStdString(home.path("run/instance.socket").string());
    SingleInstance running(socket);
    ASSERT_TRUE(running.listen());
    std::vector<IntentInvocation> ran;
    running.setIntentHandler([&](IntentInvocation invocation, std::function<void(const IntentReply&)> reply) {
        ran.push_back(invocation);
        reply({{"Finish setting up Brisklet first.", std::nullopt}, 0});
    });

    // The later start blocks on its reply, so it runs beside this loop.
    const auto ask = [&](IntentInvocation invocation) {
        std::optional<QJsonObject> answer;
        std::atomic<bool> finished = false;
        std::thread later([&] {
            answer = SingleInstance(socket).forwardIntent(invocation);
            finished = true;
        });
        const bool answered = processUntil([&] { return finished.load(); });
        later.join();
        EXPECT_TRUE(answered);
        return answer ? IntentCommand::decodeReply(*answer) : std::nullopt;
    };
    const IntentInvocation scan{"scan-for-junk", std::nullopt, std::nullopt};
    EXPECT_EQ(ask(scan), (IntentReply{{"Finish setting up Brisklet first.", std::nullopt}, 0}));
    EXPECT_EQ(ask({"format-disk", std::nullopt, std::nullopt}), IntentCommand::unknownRequest());
    EXPECT_EQ(ran, std::vector<IntentInvocation>{scan});
    EXPECT_FALSE(
        SingleInstance(QString::fromStdString(home.path("run/other.socket").string())).forwardIntent(scan, 100));
}
