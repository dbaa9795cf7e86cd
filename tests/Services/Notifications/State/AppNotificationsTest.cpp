/*
 * Checks the wording, timing and buttons of the notices about scheduled cleans and menu scans as
 * they arrive at a recording transport. A notifier hands its request to the shared center, which
 * passes it to the transport: menu results go at once, scheduled ones after 750 ms on the manual
 * timers. Answers travel back through the center to the actions set on DesktopNotifications.
 */
#include <gtest/gtest.h>

#include <set>

#include <qcoro/qcorotask.h>

#include "Services/Notifications/State/AppNotifications.h"
#include "Utilities/Formatting.h"
#include "support/ManualTimers.h"
#include "support/RecordingNotificationTransport.h"

namespace vantorel {
namespace {

using namespace std::chrono_literals;

// Uses the application's own formatter, so the expected texts follow its units and rounding.
QString size(int64_t bytes) {
    return QString::fromStdString(formatBytes(bytes));
}

// The center is declared before the two notifiers because both are built from it.
class AppNotificationsTest : public ::testing::Test {
protected:
    std::shared_ptr<fixtures::RecordingNotificationTransport> transport =
        std::make_shared<fixtures::RecordingNotificationTransport>();
    std::shared_ptr<fixtures::ManualTimers> timers = std::make_shared<fixtures::ManualTimers>();
    UserNotificationCenter center{transport, timers};
    // An ordinary run of the application, not a test host.
    ScheduledCleanupNotices scheduled{center, {}};
    MenuScanNotifier menuScan{center, {}};
};

TEST_F(AppNotificationsTest, ScheduledCleanupNoticesAppearShortlyAfterwardsEachOnItsOwn) {
    struct Case {
        // Stored as a function and not as a started task, so each notice is requested in its own
        // turn of the loop.
        std::function<QCoro::Task<>()> post;
        QString title;
        QString body;
    };
    const int64_t bytes = 5'300'000;
    const std::vector<Case> cases = {
        {[&] { return scheduled.notifyScheduledCleanFinished(bytes, 3); }, "Scheduled clean finished",
         "Moved 3 items to Trash, about " + size(bytes) + ". Empty the trash to reclaim the space."},
        {[&] { return scheduled.notifyScheduledCleanFinished(bytes, 1); }, "Scheduled clean finished",
         "Moved 1 items to Trash, about " + size(bytes) + ". Empty the trash to reclaim the space."},
        {[&] { return scheduled.notifyNothingEligible(); }, "Scheduled clean finished",
         QString::fromUtf8("Nothing matched your safe settings yet. We\u2019ll try again later.")},
        {[&] { return scheduled.notifyScheduledCleanFailed(); }, "Scheduled clean",
         "Something went wrong during the automated clean. Open Brisklet when you get a chance to try again."},
    };
    for (const auto& testCase : cases) {
        // Returns while the notice is still waiting for its trigger. The 749 ms and the 1 ms after
        // it pin the delay to exactly 750 ms.
        QCoro::waitFor(testCase.post());
        timers->advance(749ms);
        EXPECT_TRUE(transport->posted.empty()) << testCase.body.toStdString();
        timers->advance(1ms);
        ASSERT_EQ(transport->posted.size(), 1u) << testCase.body.toStdString();
        EXPECT_EQ(transport->posted[0].title, testCase.title);
        EXPECT_EQ(transport->posted[0].body, testCase.body);
        EXPECT_TRUE(transport->posted[0].actions.isEmpty());
        // Emptied so that a size of 1 and index 0 mean the notice of the next case.
        transport->posted.clear();
    }

    // Two results in a row: two notices, neither replacing the other.
    QCoro::waitFor(scheduled.notifyNothingEligible());
    QCoro::waitFor(scheduled.notifyNothingEligible());
    EXPECT_EQ(center.pendingRequestIdentifiers().size(), 2);
    timers->advance(1s);
    EXPECT_EQ(transport->posted.size(), 2u);
}

TEST_F(AppNotificationsTest, AScanResultOffersTheCleanButtonOnlyWhenThereIsSomethingToClean) {
    // Registers the category that carries the Clean button; the center takes a notice's buttons
    // from its category.
    menuScan.configure();
    ASSERT_EQ(center.notificationCategories().size(), 1u);
    EXPECT_EQ(center.notificationCategories()[0].identifier, "kestro.menuScan.result");

    QCoro::waitFor(menuScan.notifyScanResult(0));
    QCoro::waitFor(menuScan.notifyScanResult(1));
    QCoro::waitFor(menuScan.notifyCleaned(2048));
    // The timers have not been advanced, so nothing here can have waited for a trigger.
    ASSERT_EQ(transport->posted.size(), 3u) << "posted at once, no trigger";
    EXPECT_EQ(transport->posted[0].title, "Scan complete");
    EXPECT_EQ(transport->posted[0].body, "You're all clear.");
    EXPECT_TRUE(transport->posted[0].actions.isEmpty());
    EXPECT_EQ(transport->posted[1].body, size(1) + " ready to clean.");
    // The list is flat: the action's identifier followed by its title. A result of 1 byte already
    // gets the button, while 0 bytes and a finished clean get none.
    EXPECT_EQ(transport->posted[1].actions, (QStringList{"kestro.menuScan.clean", "Clean Safe Files"}));
    EXPECT_EQ(transport->posted[2].title, "Moved " + size(2048) + " to Trash");
    EXPECT_EQ(transport->posted[2].body, "Empty the trash to reclaim the space.");
    EXPECT_TRUE(transport->posted[2].actions.isEmpty());
}

TEST_F(AppNotificationsTest, NothingIsPostedUnderATestHostOrWithoutAServer) {
    // This variable in the environment marks a test host. The center and transport are the same
    // ones that post in the other tests, so the silence comes from the notifiers.
    ScheduledCleanupNotices underTest{center, {{"XCTestSessionIdentifier", "x"}}};
    MenuScanNotifier menuUnderTest{center, {{"XCTestSessionIdentifier", "x"}}};
    QCoro::waitFor(underTest.notifyNothingEligible());
    QCoro::waitFor(menuUnderTest.notifyScanResult(10));
    // Goes past the 750 ms delay, so a scheduled notice that had slipped through would show up.
    timers->advance(1s);
    EXPECT_TRUE(transport->posted.empty());

    // No capabilities at all stands for a missing server. The notifiers used from here on have an
    // ordinary environment, so now it is the transport's side that keeps them quiet.
    transport->serverCapabilities.reset();
    QCoro::waitFor(menuScan.notifyScanResult(10));
    QCoro::waitFor(scheduled.notifyNothingEligible());
    timers->advance(1s);
    EXPECT_TRUE(transport->posted.empty());
}

TEST_F(AppNotificationsTest, OnlyTheCleanActionOfAResultRunsTheCleanAction) {
    // A separate object from the menuScan that posts the notice. The two meet in the center, which
    // carries the answer over.
    DesktopNotifications notifications{center, {}};
    notifications.installPresentationDelegate();
    notifications.configure();
    int cleans = 0;
    notifications.setCleanAction([&] { ++cleans; });

    int clicks = 0;
    notifications.setNoticeClickAction([&] { ++clicks; });

    QCoro::waitFor(menuScan.notifyScanResult(4096));
    // Notices are numbered from 1 in the order of posting, and "default" is the action a server
    // reports for a plain click.
    transport->answer(1, "default");
    EXPECT_EQ(cleans, 0) << "a plain click only brings the application forward";
    EXPECT_EQ(clicks, 1);
    // The click count stays at 1: the button and the plain click lead to different actions, never
    // both at once.
    transport->answer(1, "kestro.menuScan.clean");
    EXPECT_EQ(cleans, 1);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace vantorel
