/*
 * Checks that a coroutine waiting for a signal resumes from the event loop and not inside the
 * emit. Each test starts a waiter, emits, turns the loop by hand and counts how often the waiter
 * woke.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include "Utilities/State/NextEmission.h"

using namespace vantorel;

namespace {

class Emitter : public QObject {
    Q_OBJECT
signals:
    void pinged();
};

// The pointers are used after each resume, so the sender and the counter must outlive the task.
QCoro::Task<> countEmissions(Emitter* sender, int* woken, int wanted) {
    for (int round = 0; round < wanted; ++round) {
        co_await nextEmission(sender, &Emitter::pinged);
        ++*woken;
    }
}

void drainEvents() {
    // Several passes, because handling one event may post another that needs a further pass.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

TEST(NextEmission, TheWaiterResumesFromTheEventLoopOncePerWait) {
    Emitter sender;
    int woken = 0;
    // The task runs at once up to its first co_await, so it is already listening when the signal
    // is emitted.
    auto task = countEmissions(&sender, &woken, 2);
    emit sender.pinged();
    EXPECT_EQ(woken, 0) << "the waiter ran inside the emitter";
    drainEvents();
    EXPECT_EQ(woken, 1);
    emit sender.pinged();
    drainEvents();
    EXPECT_EQ(woken, 2);
    EXPECT_TRUE(task.isReady());
}

TEST(NextEmission, EmissionsQueuedBehindTheFirstLeaveAFinishedWaiterAlone) {
    // Three emissions are queued before the loop runs: the first ends the
    // waiter's only wait and its frame; the other two must not touch it.
    Emitter sender;
    int woken = 0;
    {
        auto task = countEmissions(&sender, &woken, 1);
        emit sender.pinged();
        emit sender.pinged();
        emit sender.pinged();
        drainEvents();
        EXPECT_TRUE(task.isReady());
    }
    // The task is gone by now, so an emission still queued would find no waiter to resume.
    drainEvents();
    EXPECT_EQ(woken, 1);
}

TEST(NextEmission, AGoneSenderIsNotAwaited) {
    int woken = 0;
    // The counter is passed as a parameter, which is copied into the coroutine's frame; a capture
    // would live in the temporary lambda instead.
    auto task = [](int* woken) -> QCoro::Task<> {
        co_await nextEmission(static_cast<Emitter*>(nullptr), &Emitter::pinged);
        ++*woken;
    }(&woken);
    // No event loop has run, so the wait on a null sender went straight on without suspending.
    EXPECT_EQ(woken, 1);
    EXPECT_TRUE(task.isReady());
}

#include "NextEmissionTest.moc"
