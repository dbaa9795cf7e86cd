/*
 * Checks the state that a clean-up run shows to its views. Progress events collect in a shared
 * buffer, a timer-driven poller copies snapshots of it into the session, and the session sends a
 * notice for each figure that changed. completeRun ends the live phase and fixes the result, after
 * which progress is ignored. Retries may still edit the failure list and the totals. The tests
 * drive time in two ways: a manual clock for elapsed time and a real event loop for the poller.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <map>

#include "Services/Deletion/State/DeletionSession.h"
#include "support/ManualClock.h"

using namespace vantorel;
using Reason = CleanFailureReason;

namespace {

// Qt timers fire only while an event loop runs, so a local loop is spun for the given time. A Qt
// application object has to exist.
void runEventLoop(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Makes a failure whose path and name follow from its id. Ids are not made unique, which lets a
// test put the same one in the list twice.
CleanFailureItem failure(const std::string& id, Reason reason = Reason::unknown) {
    return CleanFailureItem{id, "/p/" + id, id, reason, 1, DeletionRoute::cache(), {}, {}};
}

// Keeps the list's order, so a comparison also catches an entry put in the wrong place.
std::vector<std::string> ids(const DeletionSession& session) {
    std::vector<std::string> result;
    for (const auto& item : session.failedItems()) result.push_back(item.id);
    return result;
}

// Counts the change notices of each published figure.
struct Notices {
    // The connections hold a pointer to this object, so it must stay at its address and outlive
    // the last notice of the session.
    explicit Notices(DeletionSession& session) {
        QObject::connect(&session, &DeletionSession::bytesMovedToTrashChanged, [this] { ++count["bytes"]; });
        QObject::connect(&session, &DeletionSession::itemsCompletedChanged, [this] { ++count["items"]; });
        QObject::connect(&session, &DeletionSession::currentItemNameChanged, [this] { ++count["name"]; });
        QObject::connect(&session, &DeletionSession::phaseChanged, [this] { ++count["phase"]; });
    }
    // A key appears when its first notice arrives, so comparing the whole map also proves that the
    // figures not named stayed silent.
    std::map<std::string, int> count;
};

// Replaces the shared clock with a manual one for each test and puts the previous one back, so
// that tests elsewhere in the same process do not inherit a clock that stands still.
class DeletionSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = Clock::shared();
        Clock::setShared(clock);
    }
    void TearDown() override { Clock::setShared(previous); }

    std::shared_ptr<fixtures::ManualClock> clock = std::make_shared<fixtures::ManualClock>();
    std::shared_ptr<const Clock> previous;
};

TEST_F(DeletionSessionTest, PublishesTheBufferAtTheNextPoll) {
    DeletionSession session(1000, 3, clock->now());
    Notices notices(session);
    auto buffer = std::make_shared<DeletionProgressBuffer>();
    auto feed = DeletionProgressBuffer::feeding(buffer);
    feed(DeletionProgressEvent::itemStarted("A"));
    feed(DeletionProgressEvent::bytesMoved(100));
    feed(DeletionProgressEvent::itemFinished(50));
    feed(DeletionProgressEvent::itemStarted("B"));

    auto poller = session.pollProgress(buffer);
    // Creating the poller publishes nothing yet; the buffered events become visible at its first
    // tick.
    EXPECT_EQ(session.bytesMovedToTrash(), 0);
    EXPECT_EQ(session.currentItemName(), std::nullopt);

    // The extra 80 ms leave room for a timer that fires late.
    runEventLoop(DeletionProgressPoller::intervalMilliseconds + 80);
    // Both kinds of event add bytes, 100 moved and 50 with the finished item, but only the
    // finished one raises the item count.
    EXPECT_EQ(session.bytesMovedToTrash(), 150);
    EXPECT_EQ(session.itemsCompleted(), 1);
    EXPECT_EQ(session.currentItemName(), "B");
    EXPECT_EQ(session.currentItemNameText(), "B");
    EXPECT_TRUE(poller->isActive());
    // Unchanged figures on later polls send no further notices.
    runEventLoop(DeletionProgressPoller::intervalMilliseconds * 2);
    EXPECT_EQ(notices.count, (std::map<std::string, int>{{"bytes", 1}, {"items", 1}, {"name", 1}}));
}

TEST_F(DeletionSessionTest, CancellingWhileCleaningPublishesOneLastSnapshot) {
    DeletionSession session(0, 1, clock->now());
    auto buffer = std::make_shared<DeletionProgressBuffer>();
    auto poller = session.pollProgress(buffer);
    buffer->ingest(DeletionProgressEvent::itemFinished(42));
    // No event loop has run since the poller was made, so the 42 bytes checked below can only come
    // from the snapshot that cancel takes.
    poller->cancel();
    EXPECT_FALSE(poller->isActive());
    EXPECT_EQ(session.bytesMovedToTrash(), 42);
    EXPECT_EQ(session.itemsCompleted(), 1);
}

// The poller does not keep its session alive. It must notice at its next tick that the session is
// gone and stop, and a later cancel must cope with having nobody to publish to.
TEST_F(DeletionSessionTest, APollerOutlivingItsSessionStopsQuietly) {
    auto session = std::make_unique<DeletionSession>(0, 1, clock->now());
    auto buffer = std::make_shared<DeletionProgressBuffer>();
    auto poller = session->pollProgress(buffer);
    session.reset();
    runEventLoop(DeletionProgressPoller::intervalMilliseconds + 60);
    EXPECT_FALSE(poller->isActive());
    poller->cancel();
}

TEST_F(DeletionSessionTest, PublishesOnlyTheFiguresThatChanged) {
    DeletionSession session(0, 2, clock->now());
    Notices notices(session);
    session.applyProgress({});
    // An empty snapshot equals the state of a new session, so nothing counts as changed.
    EXPECT_TRUE(notices.count.empty());
    session.applyProgress({0, 0, "first"});
    session.applyProgress({0, 0, "first"});
    EXPECT_EQ(notices.count, (std::map<std::string, int>{{"name", 1}}));
    // Losing the name is a change like any other and brings the count to two.
    session.applyProgress({0, 0, std::nullopt});
    EXPECT_EQ(notices.count["name"], 2);
    EXPECT_EQ(session.currentItemName(), std::nullopt);
}

TEST_F(DeletionSessionTest, FinishesOnceAndIgnoresLaterProgress) {
    DeletionSession session(500, 2, clock->now());
    clock->advance(std::chrono::milliseconds(2500));
    // Removed is 2 moved plus 1 deleted permanently, which makes 3; attempted adds the one failure
    // and makes 4. Having both removals and failures makes the outcome partial.
    session.completeRun(400, 99.0, {failure("f")}, 2, 1);
    EXPECT_EQ(session.phase(), DeletionSession::Phase::complete);
    EXPECT_DOUBLE_EQ(session.elapsedSeconds(), 2.5);  // from the start time, not the given figure
    EXPECT_EQ(session.finalBytesMovedToTrash(), 400);
    EXPECT_EQ(session.failedCount(), 1);
    EXPECT_EQ(session.removedCount(), 3);
    EXPECT_EQ(session.attemptedCount(), 4);
    EXPECT_EQ(session.outcome(), CleanOutcome::partial);

    Notices notices(session);
    session.applyProgress({999, 9, "late"});
    session.completeRun(1, 1.0, {}, 0, 0);
    EXPECT_TRUE(notices.count.empty());
    // The live counter and the final figure are separate: the live one stays at 0 because no
    // progress arrived in time, while the final one keeps the 400 from the first completion.
    EXPECT_EQ(session.bytesMovedToTrash(), 0);
    EXPECT_EQ(session.finalBytesMovedToTrash(), 400);
    EXPECT_EQ(session.failedCount(), 1);
}

TEST_F(DeletionSessionTest, ASessionCreatedFinishedCarriesItsResult) {
    const auto session =
        DeletionSession::completed(300, 4.0, 2, 0, {failure("x", Reason::safetySkipped)}, std::nullopt);
    EXPECT_EQ(session->phase(), DeletionSession::Phase::complete);
    EXPECT_FALSE(session->isLiveRun());
    EXPECT_EQ(session->totalBytes(), 300);
    EXPECT_EQ(session->totalItems(), 0);
    EXPECT_EQ(session->finalBytesMovedToTrash(), 300);
    EXPECT_DOUBLE_EQ(session->elapsedSeconds(), 4.0);
    EXPECT_EQ(session->failedCount(), 1);
    EXPECT_EQ(session->outcome(), CleanOutcome::partial);
}

TEST_F(DeletionSessionTest, RetriesEditTheFailureListInPlace) {
    DeletionSession session(0, 3, clock->now());
    // The id "b" appears twice on purpose: each edit below must touch only the first match.
    session.completeRun(10, 0, {failure("a"), failure("b"), failure("c"), failure("b")}, 0, 0);

    // An unknown id leaves the list alone, and its replacement is not appended.
    session.replaceFailure("missing", {failure("z")});
    EXPECT_EQ(ids(session), (std::vector<std::string>{"a", "b", "c", "b"}));

    // The replacements take the place of the first "b", so views keep their order, and the second
    // "b" stays last.
    session.replaceFailure("b", {failure("b1"), failure("b2")});
    EXPECT_EQ(ids(session), (std::vector<std::string>{"a", "b1", "b2", "c", "b"}));
    EXPECT_EQ(session.failedCount(), 5);

    // An empty replacement simply removes the entry.
    session.replaceFailure("a", {});
    EXPECT_EQ(ids(session), (std::vector<std::string>{"b1", "b2", "c", "b"}));

    // Removing a resolved failure also adds its bytes to the final figure: 10 plus 0 plus 25 gives
    // the 35 checked below.
    session.removeResolvedFailure("b", 0);
    session.removeResolvedFailure("c", 25);
    EXPECT_EQ(ids(session), (std::vector<std::string>{"b1", "b2"}));
    EXPECT_EQ(session.failedCount(), 2);
    EXPECT_EQ(session.finalBytesMovedToTrash(), 35);
    EXPECT_EQ(session.failedItemsForViews().size(), 2);
}

// Zero and negative amounts change nothing. Real ones add to the run's own result: 1 moved item
// plus 2 makes 3, and 10 bytes plus 5 makes 15.
TEST_F(DeletionSessionTest, RetryCountersIgnoreNothingToAdd) {
    DeletionSession session(0, 1, clock->now());
    session.completeRun(10, 0, {}, 1, 0);
    session.noteMovedToTrash(0);
    session.addRetriedMovedBytes(0);
    session.addRetriedMovedBytes(-5);
    EXPECT_EQ(session.movedToTrashCount(), 1);
    EXPECT_EQ(session.finalBytesMovedToTrash(), 10);
    session.noteMovedToTrash(2);
    session.noteRemovedPermanently(1);
    session.addRetriedMovedBytes(5);
    session.noteTrashOwnershipWarning();
    session.addNote("kept a download");
    EXPECT_EQ(session.movedToTrashCount(), 3);
    EXPECT_EQ(session.removedPermanentlyCount(), 1);
    EXPECT_EQ(session.finalBytesMovedToTrash(), 15);
    EXPECT_TRUE(session.trashOwnershipWarning());
    EXPECT_EQ(session.notesForViews(), QStringList{"kept a download"});
}

// Counts appear in the text only when items went both ways; with a single destination the wording
// names just that.
TEST_F(DeletionSessionTest, RemovalWordingSaysWhereItemsWent) {
    struct Case {
        int moved, permanent;
        std::string wording;
    };
    const Case cases[] = {
        {3, 0, "moved to trash, not yet reclaimed"},
        {0, 2, "deleted permanently"},
        {3, 2, "3 moved to trash, 2 deleted permanently"},
    };
    for (const auto& test : cases) {
        auto session = DeletionSession::completed(0, 0, test.moved, test.permanent, {}, std::nullopt);
        EXPECT_EQ(session->removalWording(), test.wording);
    }
}

}  // namespace
