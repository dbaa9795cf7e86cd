#include <gtest/gtest.h>

#include <QSignalSpy>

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
