/*
 * Drives an event stream from both ends: a producer function sends through a sink on its own
 * thread while the test blocks, polls or reacts to notices. The cases cover order, limited
 * capacity, cancelling, batches, a throwing producer and the thread on which memory is freed.
 * Producers use the test's local variables by reference, so these are declared before the stream
 * and outlive it. Where a test reads what a producer left behind, it often assigns an empty stream
 * first, which joins the producer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "Utilities/EventStream.h"
#include "support/FreesByThread.h"

using namespace vantorel;
using namespace std::chrono_literals;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<int> upTo(int count) {
    std::vector<int> values;
    for (int i = 0; i < count; ++i) values.push_back(i);
    return values;
}

// A producer that sends nothing and waits, through its stop token, until the
// consumer goes away.
void waitForStop(EventStream<int>::Sink& sink, std::atomic<bool>& sawStop) {
    // Nobody else knows this mutex or condition, so no notification can come; they serve the
    // stoppable wait alone.
    std::mutex lock;
    std::condition_variable_any never;
    std::unique_lock guard(lock);
    // The predicate stays false, so the wait ends when a stop is requested and at no other time.
    // The overload with a stop token exists for condition_variable_any, not for
    // condition_variable.
    never.wait(guard, sink.stopToken(), [] { return false; });
    sawStop = true;
}

}  // namespace

TEST(EventStream, DeliversEveryEventInOrderThenEndsForAnyCapacity) {
    // 500 events are far more than 1 or 3 places, so with these capacities the producer has to
    // wait for room again and again.
    for (const std::size_t capacity : {0u, 1u, 3u}) {
        auto stream = EventStream<std::string>::make(
            [](auto& sink) {
                for (int i = 0; i < 500; ++i) sink.send(std::to_string(i));
            },
            capacity);
        std::vector<std::string> received;
        while (auto event = stream.next()) received.push_back(*event);
        ASSERT_EQ(received.size(), 500u) << "capacity " << capacity;
        for (int i = 0; i < 500; ++i) EXPECT_EQ(received[static_cast<std::size_t>(i)], std::to_string(i));
        EXPECT_EQ(stream.next(), std::nullopt);
        EXPECT_TRUE(stream.isFinished());
    }
}

TEST(EventStream, AnEmptyStreamEndsWithoutAProducer) {
    auto none = EventStream<int>::empty();
    EXPECT_TRUE(none.isFinished());
    EXPECT_EQ(none.next(), std::nullopt);
    EXPECT_EQ(none.tryNext(), std::nullopt);
}

TEST(EventStream, PollingNeverBlocksAndTakesWhatIsWaiting) {
    // `go` keeps the producer silent while the first polls look at a running but empty stream;
    // `sent` makes sure that all five events are queued before the exact takes below.
    std::latch go(1);
    std::latch sent(1);
    auto stream = EventStream<int>::make([&](auto& sink) {
        go.wait();
        for (int i = 0; i < 5; ++i) sink.send(i);
        sent.count_down();
    });
    EXPECT_EQ(stream.tryNext(), std::nullopt);
    EXPECT_TRUE(stream.takeAvailable().empty());
    EXPECT_FALSE(stream.isFinished());
    go.count_down();
    sent.wait();
    EXPECT_EQ(stream.tryNext(), 0);
    // The limit leaves the rest in place: after 0 was taken singly, this gives 1 to 3 and the next
    // call finds 4.
    EXPECT_EQ(stream.takeAvailable(3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(stream.takeAvailable(), (std::vector<int>{4}));
    EXPECT_EQ(stream.next(), std::nullopt);
}

TEST(EventStream, DroppingTheStreamStopsAWaitingProducerPromptly) {
    std::atomic<bool> sawStop{false};
    const auto start = std::chrono::steady_clock::now();
    {
        auto stream = EventStream<int>::make([&](auto& sink) { waitForStop(sink, sawStop); });
        // Gives the producer time to reach its wait, so that the stream is dropped while it
        // sleeps.
        std::this_thread::sleep_for(20ms);
    }
    // Read straight after the scope, so destroying the stream must have waited for the producer to
    // finish.
    EXPECT_TRUE(sawStop);
    EXPECT_LT(secondsSince(start), 1.0);
}

TEST(EventStream, CancellingWakesABlockedConsumer) {
    std::atomic<bool> sawStop{false};
    auto stream = EventStream<int>::make([&](auto& sink) { waitForStop(sink, sawStop); });
    // Starts with a value, so that the empty result checked later must come from next().
    std::optional<int> received = 7;
    std::atomic<bool> cancelled{false};
    // Written by the consumer thread and read here after join(), which orders the two without a
    // lock.
    bool returnedAfterCancel = false;
    std::chrono::steady_clock::time_point returnedAt;
    std::jthread consumer([&] {
        received = stream.next();
        // True shows that next() was still blocked when the test cancelled, and did not return
        // early by itself.
        returnedAfterCancel = cancelled;
        returnedAt = std::chrono::steady_clock::now();
    });
    std::this_thread::sleep_for(100ms);
    // Set before cancel(); the other way round, the consumer could wake and still read false.
    cancelled = true;
    const auto cancelledAt = std::chrono::steady_clock::now();
    stream.cancel();
    consumer.join();
    EXPECT_EQ(received, std::nullopt);
    EXPECT_TRUE(returnedAfterCancel);
    EXPECT_LT(returnedAt - cancelledAt, 1s);
    EXPECT_TRUE(stream.isFinished());
}

TEST(EventStream, CancellingWakesAProducerOnAFullBufferAndKeepsWhatWasSent) {
    std::atomic<int> accepted{0};
    std::atomic<bool> refused{false};
    auto stream = EventStream<int>::make(
        [&](auto& sink) {
            for (int i = 0; i < 10; ++i) {
                if (!sink.send(i)) {
                    refused = true;
                    return;
                }
                ++accepted;
            }
        },
        2);
    while (accepted < 2) std::this_thread::sleep_for(1ms);
    // Leaves time for a third send to get through, if the buffer took more than its two places.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(accepted.load(), 2);  // the third send waits for room
    stream.cancel();
    // Cancelling refuses new events but keeps the queued ones: 0 and 1 still arrive before the
    // end.
    EXPECT_EQ(stream.next(), 0);
    EXPECT_EQ(stream.next(), 1);
    EXPECT_EQ(stream.next(), std::nullopt);
    stream = EventStream<int>::empty();  // joins the producer
    EXPECT_TRUE(refused);
    EXPECT_EQ(accepted.load(), 2);
}

TEST(EventStream, AvailabilityNoticesDriveABatchingConsumer) {
    std::mutex lock;
    std::condition_variable wake;
    int notices = 0;
    auto stream = EventStream<int>::make([](auto& sink) {
        for (int i = 0; i < 300; ++i) {
            sink.send(i);
            // Pauses after 0, 50, 100 and so on, which breaks the events into bursts for the
            // consumer.
            if (i % 50 == 0) std::this_thread::sleep_for(2ms);
        }
    });
    stream.setOnAvailable([&] {
        std::lock_guard guard(lock);
        ++notices;
        wake.notify_one();
    });
    std::vector<int> received;
    int handled = 0;
    while (!stream.isFinished()) {
        {
            std::unique_lock guard(lock);
            // Compares counters instead of trusting the wake-up, so a notice that came before the
            // wait began is not lost.
            ASSERT_TRUE(wake.wait_for(guard, 2s, [&] { return notices > handled; }));
            // Noted before the events are taken: a notice that arrives during the take stays above
            // `handled` and brings another round. Noted afterwards, it could be swallowed and the
            // loop would wait for nothing.
            handled = notices;
        }
        // Runs without the lock, which the notice needs on the producer's thread.
        for (int value : stream.takeAvailable()) received.push_back(value);
    }
    EXPECT_EQ(received, upTo(300));
    stream = EventStream<int>::empty();  // the end's notice may still be running
    std::lock_guard guard(lock);
    EXPECT_GE(notices, 2);  // at least one batch and the end
    EXPECT_LE(notices, 302);
}

TEST(EventStream, AThrowingProducerEndsTheStreamAfterWhatItSent) {
    auto stream = EventStream<int>::make([](auto& sink) {
        sink.send(1);
        // An exception that left a thread's function would end the process, so the stream has to
        // turn it into a normal end.
        throw std::runtime_error("scan broke");
    });
    EXPECT_EQ(stream.next(), 1);
    EXPECT_EQ(stream.next(), std::nullopt);
    EXPECT_TRUE(stream.isFinished());
}

TEST(EventStream, EventsSentTogetherArriveInOrderAmongSingleOnesForAnyCapacity) {
    for (const std::size_t capacity : {0u, 1u, 3u}) {
        auto stream = EventStream<int>::make(
            [](auto& sink) {
                int next = 0;
                // The ones go through send, the rest through sendAll, including empty batches,
                // which must also report success. 64 is larger than the limited capacities.
                // Together they make 1 + 5 + 1 + 64 + 2 + 7 = 80 events.
                for (const int batch : {1, 0, 5, 1, 64, 2, 0, 7}) {
                    if (batch == 1) {
                        sink.send(next++);
                        continue;
                    }
                    std::vector<int> events;
                    for (int i = 0; i < batch; ++i) events.push_back(next++);
                    EXPECT_TRUE(sink.sendAll(std::move(events)));
                }
            },
            capacity);
        std::vector<int> received;
        while (auto event = stream.next()) received.push_back(*event);
        EXPECT_EQ(received, upTo(80)) << "capacity " << capacity;
    }
}

TEST(EventStream, EventsSentTogetherAreWaitingWholeWhenTheirNoticeComes) {
    // Filled on the producer's thread by the notice and read after that thread is joined, so it
    // needs no lock.
    std::vector<std::size_t> seenAtNotice;
    // Holds back the first batch until the callback is set; otherwise its notice could be missed.
    std::latch ready(1);
    auto stream = EventStream<int>::make([&](auto& sink) {
        ready.wait();
        sink.sendAll(upTo(100));
        sink.sendAll(upTo(3));
    });
    // The notice runs on the producer's thread, right after the events are
    // queued: what it can take is what was queued before it.
    stream.setOnAvailable([&] {
        // The end of the stream gives a notice too, and without this test it would add a size of 0
        // to the list.
        if (!stream.isFinished()) seenAtNotice.push_back(stream.takeAvailable().size());
    });
    ready.count_down();
    while (!stream.isFinished()) std::this_thread::sleep_for(1ms);
    stream = EventStream<int>::empty();  // joins the producer
    EXPECT_EQ(seenAtNotice, (std::vector<std::size_t>{100, 3}));
}

TEST(EventStream, EventsSentTogetherAfterCancellingAreRefusedAndDropped) {
    // Starts true, so that the false checked below must be the answer of sendAll.
    std::atomic<bool> accepted{true};
    std::latch cancelled(1);
    auto stream = EventStream<int>::make([&](auto& sink) {
        cancelled.wait();
        accepted = sink.sendAll(upTo(10));
    });
    // Comes before the latch opens, so the batch is certain to meet a cancelled stream.
    stream.cancel();
    cancelled.count_down();
    stream = EventStream<int>::empty();  // joins the producer
    EXPECT_FALSE(accepted);
}

// A burst of events taken at once by the consumer (the main thread, in the
// application) leaves the memory that held them for the producer's thread
// to free: freed by the consumer, it could hand a whole region of the
// producer's allocator back to the system, on the consumer's time.
TEST(EventStream, TakingEventsFreesNoneOfTheMemoryThatHeldThemOnTheConsumersThread) {
    using fixtures::FreesByThread;
    // Nothing is taken until all 1000 events are sent, so a limited capacity must hold at least
    // that many or the producer would never open `sent`.
    for (const std::size_t capacity : {0u, 1000u}) {
        FreesByThread::reset();
        std::latch sent(1);
        std::latch taken(1);
        std::thread::id producer;
        auto stream = EventStream<int, FreesByThread::Allocator<std::byte>>::make(
            [&](auto& sink) {
                producer = std::this_thread::get_id();
                for (int i = 0; i < 1000; ++i) sink.send(i);
                sent.count_down();
                // The consumer empties the buffer before the last event.
                taken.wait();
                sink.send(1000);
            },
            capacity);
        sent.wait();
        auto received = stream.takeAvailable();
        const auto takenAtOnce = received.size();
        // The producer waits on this latch and not in the stream, so a stop request could not wake
        // it. It has to open before anything joins the producer.
        taken.count_down();
        EXPECT_EQ(takenAtOnce, 1000u) << "capacity " << capacity;
        while (auto event = stream.next()) received.push_back(*event);
        EXPECT_EQ(received, upTo(1001)) << "capacity " << capacity;
        // Checked while the stream still exists, since replacing it runs on this thread and may
        // free memory here.
        EXPECT_EQ(FreesByThread::on(std::this_thread::get_id()), 0) << "capacity " << capacity;
        stream = decltype(stream)::empty();  // joins the producer
        // The chunks the takes emptied were freed, on the producer's thread.
        EXPECT_GE(FreesByThread::on(producer), 1) << "capacity " << capacity;
    }
}
