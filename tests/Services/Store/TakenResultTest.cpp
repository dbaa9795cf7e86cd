#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "Services/Store/ReleaseOnPool.h"
#include "Services/Store/TakenResult.h"

namespace vantorel {
namespace {

// How many marked values were freed, and on which thread the last one was.
std::atomic<int> markedFreed = 0;
std::atomic<std::thread::id> markedFreedOn;

struct Marked {
    ~Marked() {
        markedFreedOn.store(std::this_thread::get_id());
        ++markedFreed;
    }
};

// Awaits a value made on a pool thread and lets go of it on a pool thread,
// as the store does with the rows of a scan.
QCoro::Task<> awaitAndReleaseOnPool() {
    auto making = takenResult(QtConcurrent::run([] { return std::make_shared<Marked>(); }));
    auto value = co_await making;
    releaseOnPool(std::move(value));
}

TEST(TakenResult, AResultLetGoOfOnAPoolThreadIsNotFreedOnTheMainThreadWithTheWatcher) {
    markedFreed = 0;
    markedFreedOn.store(std::thread::id());
    QCoro::waitFor(awaitAndReleaseOnPool());
    // The pool lets go of its hold first; then the watcher that resumed the
    // coroutine is deleted, on the main thread. A copy of the result left in
    // the future would be freed there, last.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(markedFreed, 1);
    EXPECT_NE(markedFreedOn.load(), std::this_thread::get_id())
        << "the value was freed on the main thread, with the future that still held it";
}

QCoro::Task<std::vector<int>> taken(QFuture<std::vector<int>> future) {
    auto taking = takenResult(std::move(future));
    co_return co_await taking;
}

TEST(TakenResult, AResultReadyBeforeTheAwaitIsTakenAtOnce) {
    auto future = QtConcurrent::run([] { return std::vector<int>{1, 2, 3}; });
    future.waitForFinished();
    auto task = taken(future);
    // No turn of the event loop is needed: the coroutine has already ended.
    ASSERT_TRUE(task.isReady());
    EXPECT_EQ(QCoro::waitFor(std::move(task)), (std::vector<int>{1, 2, 3}));
    // Nothing of it is left in the future.
    EXPECT_FALSE(future.isValid());
}

}  // namespace
}  // namespace vantorel
