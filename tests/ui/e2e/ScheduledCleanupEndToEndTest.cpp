#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "EndToEndSupport.h"
#include "ServedBusObjects.h"
#include "support/FixtureTree.h"
#include "support/PrivateSessionBus.h"

namespace vantorel::e2e {
namespace {

// The desktop's notification server on the test's bus. It records each
// notice it is given and, as a person's click on one would, reports that
// notice's default action.
class NoticeServer {
public:
    struct Notice {
        uint id = 0;
        QString summary;
        QStringList actions;
    };

    explicit NoticeServer(fixtures::PrivateSessionBus& bus)
        : served_(bus, {{QStringLiteral("notice-server"), QStringLiteral("/org/freedesktop/Notifications"),
                         QStringLiteral("org.freedesktop.Notifications"),
                         [this](const QDBusMessage& call) { return answer(call); }}}) {}

    bool isRegistered() const { return served_.isRegistered(); }
    // The first notice of that summary, once one came.
    std::optional<Notice> notice(const QString& summary) const {
        std::lock_guard guard(lock_);
        for (const auto& notice : notices_)
            if (notice.summary == summary) return notice;
        return std::nullopt;
    }
    bool click(uint id) {
        auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                 QStringLiteral("org.freedesktop.Notifications"),
                                                 QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        return served_.send(0, signal);
    }

private:
    QVariantList answer(const QDBusMessage& call) {
        if (call.member() == QLatin1String("Notify") && call.arguments().size() >= 6) {
            std::lock_guard guard(lock_);
            const uint id = static_cast<uint>(notices_.size() + 1);
            notices_.push_back({id, call.arguments().at(3).toString(), call.arguments().at(5).toStringList()});
            return {id};
        }
        return notificationServerBasics(call);
    }

    mutable std::mutex lock_;
    std::vector<Notice> notices_;
    // Last: it answers from its thread until it is gone, reading the above.
    ServedBusObjects served_;
};

class ScheduledCleanupEndToEnd : public EndToEnd {};

// A returning user with the menu-bar icon on, started at login, whose
// weekly cleanup falls due while the application runs: only the notice
// comes at the due time, and nothing is cleaned; a click on the notice
// brings the window forward and the cleanup runs, moving the safe cache to
// the Trash. The due time lies further ahead than a start without a window
// takes, even in a sanitizer build on two busy cores, so the start itself
// finds nothing due; and near enough that the case stays short.
TEST_F(ScheduledCleanupEndToEnd, AClickOnTheDueNoticeBringsTheWindowForwardAndRunsTheCleanup) {
    fixtures::PrivateSessionBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "no D-Bus daemon on this machine";
    NoticeServer server(bus);
    ASSERT_TRUE(server.isRegistered());

    const auto runFolder = freshRunFolder("scheduled-cleanup-notice");
    const auto home = runFolder / "home";
    fixtures::FixtureTree tree(home);
    const fs::path safe = home / "Library/Caches/com.spotify.client";
    tree.writePatternedFile("Library/Caches/com.spotify.client/Data/offline.bnk", 3'000'000, 1);
    const auto safeBefore = contentsOf(safe);

    AppDriver::makeReturningUser(home);
    {
        QFile file(QString::fromStdString((home / ".config/local.vantorel.app/defaults.json").string()));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        auto defaults = QJsonDocument::fromJson(file.readAll()).object();
        defaults.insert(QStringLiteral("startup.showMenuBarIcon"), true);
        defaults.insert(QStringLiteral("scheduledClean.enabled"), true);
        defaults.insert(QStringLiteral("scheduledClean.frequency"), QStringLiteral("weekly"));
        const auto enabledAt = QDateTime::currentDateTimeUtc().addDays(-7).addSecs(30);
        defaults.insert(QStringLiteral("scheduledClean.enabledAt"), enabledAt.toString(Qt::ISODate));
        file.resize(0);
        file.write(QJsonDocument(defaults).toJson());
    }
    AppDriver app(runFolder);
    auto environment = app.environment(home);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {QStringLiteral("--login-item")}, environment))
        << app.output().toStdString();

    const QString dueTitle = QStringLiteral("Scheduled cleanup due");
    // The notice comes at the due time, soon after the start.
    ASSERT_TRUE(AppDriver::waitFor([&] { return server.notice(dueTitle).has_value(); }, std::chrono::seconds(120)))
        << app.output().toStdString();
    const auto due = *server.notice(dueTitle);
    EXPECT_TRUE(due.actions.contains(QStringLiteral("default"))) << "a server reports clicks on such notices only";
    EXPECT_FALSE(app.isShown(QStringLiteral("nav.appCaches"))) << "a login start shows no window";
    EXPECT_EQ(contentsOf(safe), safeBefore) << "the due time only posts the notice";

    ASSERT_TRUE(server.click(due.id));
    ASSERT_TRUE(hasSidebar(app)) << "the click brought no window forward";
    ASSERT_TRUE(AppDriver::waitFor([&] { return !fs::exists(safe); }, std::chrono::seconds(120)))
        << "the overdue cleanup did not run";
    const auto history = historyOf(home);
    ASSERT_TRUE(history.contains("entries"));
    EXPECT_FALSE(history["entries"].empty());
    bool inTrash = false;
    for (const auto& info : fs::directory_iterator(home / ".local/share/Trash/info"))
        inTrash = inTrash || trashInfoPath(info.path()) == safe.string();
    EXPECT_TRUE(inTrash) << "the safe cache went to the Trash";
    app.stop();
}

}  // namespace
}  // namespace vantorel::e2e
