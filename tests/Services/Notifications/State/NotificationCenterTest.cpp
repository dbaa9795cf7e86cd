/*
 * Checks what the center does between the notifiers and the transport: when a request is posted,
 * which actions go with it and which answers reach the handler. A request without a trigger is
 * posted during add, while one with a trigger stays pending on the manual timers under its
 * identifier. The recording transport numbers notices from 1, and the center turns such a number
 * back into the request's identifier when an answer comes.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include "Services/Notifications/State/NotificationCenter.h"
#include "support/ManualTimers.h"
#include "support/RecordingNotificationTransport.h"

namespace vantorel {
namespace {

using namespace std::chrono_literals;

class NotificationCenterTest : public ::testing::Test {
protected:
    // Sets up one category with one button, and a handler that joins request and action as
    // "result/clean", so one comparison covers both.
    NotificationCenterTest() {
        center.setNotificationCategories(
            {{.identifier = "result", .actions = {{.identifier = "clean", .title = "Clean Safe Files"}}}});
        center.setResponseHandler(
            [this](const QString& request, const QString& action) { answers.push_back(request + "/" + action); });
    }

    // Without a category the notice carries no button, and without a trigger it is posted before
    // this returns. The result is the center's own answer to the request.
    bool add(QString identifier, QString category = {}, std::optional<std::chrono::milliseconds> trigger = {}) {
        return QCoro::waitFor(center.add({.identifier = std::move(identifier),
                                          .title = "Title",
                                          .body = "Body",
                                          .categoryIdentifier = std::move(category),
                                          .trigger = trigger}));
    }

    std::shared_ptr<fixtures::RecordingNotificationTransport> transport =
        std::make_shared<fixtures::RecordingNotificationTransport>();
    std::shared_ptr<fixtures::ManualTimers> timers = std::make_shared<fixtures::ManualTimers>();
    UserNotificationCenter center{transport, timers};
    QStringList answers;
};

// Had the 60 s trigger survived, a notice would be out by 119 s. None is, and at 120 s exactly one
// appears, so the second request took the first one's place.
TEST_F(NotificationCenterTest, ATriggeredRequestWaitsForItsTimeAndTheSameIdentifierReplacesIt) {
    EXPECT_TRUE(add("due", {}, 60s));
    EXPECT_TRUE(add("due", {}, 120s));
    EXPECT_EQ(center.pendingRequestIdentifiers(), QStringList{"due"});
    timers->advance(119s);
    EXPECT_TRUE(transport->posted.empty()) << "the first trigger was replaced";
    timers->advance(1s);
    ASSERT_EQ(transport->posted.size(), 1u);
    EXPECT_TRUE(center.pendingRequestIdentifiers().isEmpty());
}

TEST_F(NotificationCenterTest, AWithdrawnRequestIsNeverPosted) {
    add("due", {}, 60s);
    add("other", {}, 60s);
    // An identifier that isn't pending is passed over, and "other" keeps its trigger, which
    // accounts for the single notice afterwards.
    center.removePendingNotificationRequests({"due", "unknown"});
    timers->advance(60s);
    ASSERT_EQ(transport->posted.size(), 1u);
    EXPECT_TRUE(center.pendingRequestIdentifiers().isEmpty());
}

TEST_F(NotificationCenterTest, ActionsGoOnlyWithTheirCategoryAndOnlyToAServerThatShowsThem) {
    add("plain");
    add("result", "result");
    // The server stops listing "actions" between two posts. The third notice loses its button, so
    // the capabilities count as they are when a notice is posted.
    transport->serverCapabilities = QStringList{"body"};
    add("result-without-buttons", "result");
    ASSERT_EQ(transport->posted.size(), 3u);
    EXPECT_TRUE(transport->posted[0].actions.isEmpty());
    EXPECT_EQ(transport->posted[1].actions, (QStringList{"clean", "Clean Safe Files"}));
    EXPECT_TRUE(transport->posted[2].actions.isEmpty());

    // Number 3 is the notice posted without buttons. Its category does have a "clean" action, but
    // what counts is what was offered with the notice.
    transport->answer(3, "clean");
    EXPECT_TRUE(answers.isEmpty()) << "no button was shown, so none can have been chosen";
}

// A notice that answers a click offers the default action, which is how a
// server learns to report the click; a server that shows no actions gets
// none, and the notice stays plain text.
TEST_F(NotificationCenterTest, ANoticeThatAnswersAClickOffersTheDefaultActionWhereActionsShow) {
    // Like the fixture's add, but with answersClick set, which is what brings in the default
    // action.
    const auto addAnswering = [&](QString identifier, QString category) {
        return QCoro::waitFor(center.add({.identifier = std::move(identifier),
                                          .title = "Title",
                                          .body = "Body",
                                          .categoryIdentifier = std::move(category),
                                          .trigger = std::nullopt,
                                          .answersClick = true}));
    };
    EXPECT_TRUE(addAnswering("due", {}));
    EXPECT_TRUE(addAnswering("result", "result"));
    transport->serverCapabilities = QStringList{"body"};
    EXPECT_TRUE(addAnswering("due-without-buttons", {}));
    ASSERT_EQ(transport->posted.size(), 3u);
    EXPECT_EQ(transport->posted[0].actions, (QStringList{"default", "Open"}));
    // Identifiers and titles alternate in a flat list, with the default action ahead of the
    // category's own.
    EXPECT_EQ(transport->posted[1].actions, (QStringList{"default", "Open", "clean", "Clean Safe Files"}));
    EXPECT_TRUE(transport->posted[2].actions.isEmpty());

    transport->answer(1, "default");
    EXPECT_EQ(answers, (QStringList{"due/default"}));
}

// Of the four answers two get through, in the order they came. "clean" was not offered with the
// plain notice, and number 9 was never given out. A plain click needs no offer, so "default" on
// the first notice counts.
TEST_F(NotificationCenterTest, AnswersReachTheHandlerWithTheRequestIdentifierOnlyForOfferedActions) {
    add("plain");
    add("result", "result");
    transport->answer(2, "clean");
    transport->answer(1, "clean");
    transport->answer(1, "default");
    transport->answer(9, "clean");
    EXPECT_EQ(answers, (QStringList{"result/clean", "plain/default"}));

    // After the notice is closed, the same answer that was accepted above is ignored.
    transport->dismiss(2);
    transport->answer(2, "clean");
    EXPECT_EQ(answers.size(), 2) << "a closed notice answers nothing";
}

TEST_F(NotificationCenterTest, WithoutAServerNothingIsPostedAndAuthorizationIsRefused) {
    transport->serverCapabilities.reset();
    EXPECT_FALSE(QCoro::waitFor(center.requestAuthorization()));
    EXPECT_FALSE(add("plain"));
    // With a trigger the missing server matters when the time comes, and the notice is then
    // dropped without being posted.
    add("due", {}, 1s);
    timers->advance(1s);
    EXPECT_TRUE(transport->posted.empty());

    // An empty list differs from no list: a server is there but names no extras, and that is
    // enough for authorization.
    transport->serverCapabilities = QStringList{};
    EXPECT_TRUE(QCoro::waitFor(center.requestAuthorization()));
}

}  // namespace
}  // namespace vantorel
