/*
 * Checks which thread destroys the entries of a list that has been replaced. A marked entry writes
 * the id of the thread running its destructor into one shared atomic, which is cleared before each
 * test and compared with the test's own thread afterwards. The list's length and a reader's hold
 * on it decide which thread is expected.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "Services/Store/PublishedProperty.h"

namespace vantorel {
namespace {

// The thread the last marked entry was freed on.
std::atomic<std::thread::id> probeFreedOn;

struct FreedProbe {
    bool marks = false;
    ~FreedProbe() {
        if (marks) probeFreedOn.store(std::this_thread::get_id());
    }
};

using FreedProbes = std::vector<FreedProbe>;

FreedProbes markedProbes(std::size_t count) {
    FreedProbes probes(count);
    // Marking an entry needs a count of at least 1, as back() on an empty vector is undefined.
    probes.back().marks = true;
    return probes;
}

}  // namespace

class PublishedListOwner : public QObject {
    Q_OBJECT
    VANTOREL_PUBLISHED_SHARED(FreedProbes, probes, setProbes);
    VANTOREL_PUBLISHED_OBSERVERS
};

namespace {

class PublishedListRelease : public ::testing::Test {
protected:
    void SetUp() override { probeFreedOn.store(std::thread::id{}); }
    // A worker still freeing a list could otherwise write the atomic after the next test has
    // cleared it.
    void TearDown() override { ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60'000)); }
    static bool freedAside() {
        // The wait comes first, so the atomic is read only once the pool is idle; the empty id
        // means that no marked entry was freed.
        return QThreadPool::globalInstance()->waitForDone(60'000) && probeFreedOn.load() != std::thread::id{} &&
               probeFreedOn.load() != std::this_thread::get_id();
    }
    PublishedListOwner owner;
};

TEST_F(PublishedListRelease, ALongListNobodyHoldsIsFreedOnAWorker) {
    owner.setProbes(markedProbes(published::listsFreedAside));
    owner.setProbes({});
    EXPECT_TRUE(freedAside());
}

TEST_F(PublishedListRelease, AShortListIsFreedAtOnce) {
    owner.setProbes(markedProbes(published::listsFreedAside - 1));
    owner.setProbes({});
    EXPECT_EQ(probeFreedOn.load(), std::this_thread::get_id());
}

TEST_F(PublishedListRelease, AListAReaderHoldsIsFreedByTheReader) {
    owner.setProbes(markedProbes(published::listsFreedAside));
    auto held = owner.probesShared();
    owner.setProbes({});
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60'000));
    EXPECT_EQ(probeFreedOn.load(), std::thread::id{});
    ASSERT_EQ(held->size(), published::listsFreedAside);
    held.reset();
    EXPECT_EQ(probeFreedOn.load(), std::this_thread::get_id());
}

TEST_F(PublishedListRelease, AChangeInPlaceBesideAReaderLeavesTheReadersListWhole) {
    owner.setProbes(markedProbes(published::listsFreedAside));
    auto held = owner.probesShared();
    owner.setProbesInPlace([](FreedProbes& probes) {
        // Only the owner's list loses its mark, so the thread recorded at the end must come from
        // the reader's list.
        probes.back().marks = false;
        return true;
    });
    EXPECT_TRUE(held->back().marks);
    EXPECT_FALSE(owner.probes().back().marks);
    held.reset();
    EXPECT_EQ(probeFreedOn.load(), std::this_thread::get_id());
}

}  // namespace
}  // namespace vantorel

#include "PublishedListReleaseTest.moc"
