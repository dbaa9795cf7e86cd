/*
 * Follows notices over a real D-Bus connection: a notifier posts through the center and
 * DBusNotificationTransport, the fake service keeps the Notify arguments, and ActionInvoked
 * signals bring the answers back. The bus starts with the fixture but the server does not, so a
 * test that skips startServer meets a bus with no one behind the name. Messages arrive in real
 * time even though the triggers run on manual timers, so a test must run the event loop or call
 * settle before it counts.
 */
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QProcess>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include "Services/Notifications/State/AppNotifications.h"
#include "Services/Notifications/State/DBusNotificationTransport.h"
#include "Utilities/Formatting.h"
#include "support/ManualTimers.h"
#include "support/PrivateSessionBus.h"

// The notices against a notification server of the test's own on a private
// session bus.
namespace vantorel {
namespace {

using namespace std::chrono_literals;

// Serves both as the bus name the server owns and as the interface of its signals.
const QString serverName = QStringLiteral("org.freedesktop.Notifications");
const QString serverPath = QStringLiteral("/org/freedesktop/Notifications");

// The bus comes first among the members because the center's transport needs a connection from it
// while the fixture is being built; it is also destroyed last.
class DesktopServerTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so without a bus the reason is
    // reported once and not as a string of later errors.
    void SetUp() override { ASSERT_TRUE(bus.isRunning()) << "dbus-daemon could not be started"; }

    // A server that lists `capabilities`, numbers notices from 1 and keeps
    // every Notify call.
    void startServer(QStringList capabilities) {
        server = std::make_unique<fixtures::FakeDesktopService>(
            bus, serverName, serverPath, [this, capabilities](const QDBusMessage& call) {
                // The whole list is wrapped as one element, because the reply has a single
                // argument that is an array of strings.
                if (call.member() == QLatin1String("GetCapabilities"))
                    return std::optional<QVariantList>(QVariantList{capabilities});
                if (call.member() == QLatin1String("Notify")) {
                    notifies.push_back(call.arguments());
                    // The call is stored first, so the size is the new notice's number: 1 for the
                    // first, 2 for the second.
                    return std::optional<QVariantList>(QVariantList{uint(notifies.size())});
                }
                // Other calls get an empty reply, so a caller isn't left waiting for a timeout.
                return std::optional<QVariantList>(QVariantList{});
            });
        ASSERT_TRUE(server->isRegistered());
    }

    // The server's own connection announces that the user chose `action`.
    void serverSaysActionInvoked(uint id, const QString& action) {
        // The signal has to leave from the server's connection, since the application goes by the
        // sender and ignores the same signal from anyone else.
        auto connection = bus.connect(QStringLiteral("fake-") + serverName);
        auto signal = QDBusMessage::createSignal(serverPath, serverName, QStringLiteral("ActionInvoked"));
        signal << id << action;
        ASSERT_TRUE(connection.send(signal));
    }

    // The question is asked for its round trip alone, so its answer is dropped. Before a check
    // that nothing happened, this gives a wrongly accepted signal the chance to show.
    void settle() {
        // A round trip through the bus to the server: every signal the bus
        // took before it has been delivered once the answer is back.
        QCoro::waitFor(center.requestAuthorization());
    }

    fixtures::PrivateSessionBus bus;
    std::unique_ptr<fixtures::FakeDesktopService> server;
    std::vector<QVariantList> notifies;
    std::shared_ptr<fixtures::ManualTimers> timers = std::make_shared<fixtures::ManualTimers>();
    // The application gets its own connection to the bus, apart from the server's, so calls and
    // signals really cross it.
    UserNotificationCenter center{std::make_shared<DBusNotificationTransport>(bus.connect(QStringLiteral("app"))),
                                  timers};
    DesktopNotifications notifications{center, {}};
    MenuScanNotifier menuScan{center, {}};
    int cleans = 0;

    // Sets up the receiving side: the delegate takes the answers, configure registers the Clean
    // button's category, and the action counts the cleans.
    void wire() {
        notifications.installPresentationDelegate();
        notifications.configure();
        notifications.setCleanAction([this] { ++cleans; });
    }
};

TEST_F(DesktopServerTest, PostsAsBriskletWithItsDesktopEntryAndTheButtonWhereTheServerShowsActions) {
    startServer({QStringLiteral("actions"), QStringLiteral("body")});
    wire();
    QCoro::waitFor(menuScan.notifyScanResult(1));
    QCoro::waitFor(menuScan.notifyScanResult(0));
    ASSERT_EQ(notifies.size(), 2u) << "two results, two notices";
    // The arguments are read by their place in the Notify call: 0 is the application name, 1 the
    // notice to replace, 3 the title, 4 the body, 5 the actions and 6 the hints.
    const auto& first = notifies[0];
    ASSERT_EQ(first.size(), 8);
    EXPECT_EQ(first[0].toString(), "Brisklet");
    EXPECT_EQ(first[1].toUInt(), 0u) << "never replaces an earlier notice";
    EXPECT_EQ(first[3].toString(), "Scan complete");
    EXPECT_EQ(first[5].toStringList(), (QStringList{"kestro.menuScan.clean", "Clean Safe Files"}));
    // The hints arrive as a D-Bus argument that is still packed, so they need a cast before they
    // can be read as a map.
    const auto hints = qdbus_cast<QVariantMap>(first[6]);
    EXPECT_EQ(hints.value("desktop-entry").toString(), "local.vantorel.app");
    // The second notice reports 0 bytes, so it has no button even though the server shows actions.
    EXPECT_TRUE(notifies[1][5].toStringList().isEmpty());
}

TEST_F(DesktopServerTest, AScheduledCleanupsNoticesReachTheServerAMomentLaterWithoutButtons) {
    startServer({QStringLiteral("actions")});
    wire();
    ScheduledCleanupNotices scheduled{center, {}};
    QCoro::waitFor(scheduled.notifyScheduledCleanFinished(3 * 1024 * 1024, 3));
    QCoro::waitFor(scheduled.notifyNothingEligible());
    // Both calls have returned, but their triggers are still waiting on the manual timers.
    EXPECT_TRUE(notifies.empty());
    timers->advance(750ms);
    // The trigger has fired in manual time, but the two calls still have to cross the bus, so the
    // event loop runs for up to 5 real seconds.
    ASSERT_TRUE(fixtures::runEventLoopUntil([&] { return notifies.size() == 2; }, 5s).finished);
    EXPECT_EQ(notifies[0][3].toString(), "Scheduled clean finished");
    EXPECT_EQ(notifies[0][4].toString(), "Moved 3 items to Trash, about " +
                                             QString::fromStdString(formatBytes(3 * 1024 * 1024)) +
                                             ". Empty the trash to reclaim the space.");
    EXPECT_EQ(notifies[1][4].toString(),
              QString::fromUtf8("Nothing matched your safe settings yet. We\u2019ll try again later."));
    // The server does show actions, so the missing button is due to the kind of notice.
    EXPECT_TRUE(notifies[0][5].toStringList().isEmpty());
}

TEST_F(DesktopServerTest, OnlyTheServersOwnAnswerToANoticeOfOursRunsTheClean) {
    startServer({QStringLiteral("actions")});
    wire();
    QCoro::waitFor(menuScan.notifyScanResult(4096));
    ASSERT_EQ(notifies.size(), 1u);

    // Anyone on the bus, with dbus-send.
    QProcess dbusSend;
    // dbus-send opens a connection of its own. The number and the action are the right ones, which
    // leaves the sender as the one thing that differs from a true answer.
    dbusSend.start(QStringLiteral("/usr/bin/dbus-send"),
                   {QStringLiteral("--bus=") + bus.address(), QStringLiteral("--type=signal"), serverPath,
                    serverName + QStringLiteral(".ActionInvoked"), QStringLiteral("uint32:1"),
                    QStringLiteral("string:kestro.menuScan.clean")});
    ASSERT_TRUE(dbusSend.waitForFinished(10000));
    // Makes sure the signal was really sent; otherwise the zero below would prove nothing.
    ASSERT_EQ(dbusSend.exitCode(), 0);
    settle();
    EXPECT_EQ(cleans, 0) << "a stranger's signal is not the user's answer";

    serverSaysActionInvoked(1, QStringLiteral("default"));
    // One notice was posted, so the number 7 was never given out. Here the action is right and the
    // number wrong; in the line before it is the other way round.
    serverSaysActionInvoked(7, QStringLiteral("kestro.menuScan.clean"));
    settle();
    EXPECT_EQ(cleans, 0) << "a plain click, or a notice that is not ours, cleans nothing";

    serverSaysActionInvoked(1, QStringLiteral("kestro.menuScan.clean"));
    EXPECT_TRUE(fixtures::runEventLoopUntil([&] { return cleans > 0; }, 5s).finished);
    // One more round trip after the first clean, so that a second run of the action would be
    // counted too.
    settle();
    EXPECT_EQ(cleans, 1);
}

TEST_F(DesktopServerTest, WithoutAServerNothingIsPostedAndNothingFails) {
    // No server is started: the bus runs, but nobody owns the notification name. Authorization and
    // a direct add both answer false, and the notifier's call ends normally.
    wire();
    EXPECT_FALSE(QCoro::waitFor(center.requestAuthorization()));
    QCoro::waitFor(menuScan.notifyScanResult(4096));
    EXPECT_FALSE(QCoro::waitFor(
        center.add({.identifier = "x", .title = "t", .body = "b", .categoryIdentifier = {}, .trigger = std::nullopt})));
    EXPECT_TRUE(notifies.empty());
}

}  // namespace
}  // namespace vantorel
