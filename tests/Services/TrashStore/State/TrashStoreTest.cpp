/*
 * Drives a real trash store over a temporary home, with a scripted measuring function and
 * intervals of a few milliseconds. A pass lists the folders, measures those with entries and
 * publishes access and size; it starts at construction, on a refresh, on a folder change, on a
 * retry or on a poll. The store's results arrive through the Qt event loop, so the tests must keep
 * that loop running while they wait. Several tests count passes or measuring calls, because extra
 * work is as much an error here as a missing result.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include <qcoro/qcorotask.h>

#include "Platform/Clock.h"
#include "Services/TrashStore/State/TrashStore.h"
#include "support/TempHome.h"

#include <unistd.h>

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using Access = TrashStore::Access;
using Sizes = std::unordered_map<std::string, std::int64_t>;

// Lets the event loop run until `done` holds or two seconds pass.
template <typename Predicate>
bool waitUntil(Predicate done, std::chrono::milliseconds limit = 2000ms) {
    // The predicate is tested before the clock, so a condition that already holds succeeds without
    // running any events. Reaching the limit returns false and leaves it to the caller's assertion
    // to report.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count()) return false;
        // Events are handled on the test's own thread. The short sleep keeps the loop from
        // spinning while work goes on elsewhere.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// A measuring function the test controls: it records every call and its
// time, answers with `answer`, and can be held until the test opens it.
class FakeMeasure {
public:
    // The returned function points back to this object, so the fake has to outlive the store that
    // uses it.
    TrashReadings::MeasureSizes function() {
        return [this](const std::vector<std::filesystem::path>& folders) {
            std::unique_lock lock(lock_);
            // The call is recorded before the wait, so a test can see that a held pass has reached
            // its measurement.
            times_.push_back(monotonicSeconds());
            // Waiting releases the lock, which lets calls() and open() get in meanwhile. Holding
            // works only because the store measures away from the test's thread; otherwise the
            // test could never reach open().
            opened_.wait(lock, [this] { return open_; });
            // The answer runs under the lock, so it must not call back into this fake.
            return answer_(folders);
        };
    }
    void setAnswer(std::function<Sizes(const std::vector<std::filesystem::path>&)> answer) {
        std::lock_guard lock(lock_);
        answer_ = std::move(answer);
    }
    void hold() {
        std::lock_guard lock(lock_);
        open_ = false;
    }
    void open() {
        std::lock_guard lock(lock_);
        open_ = true;
        opened_.notify_all();
    }
    std::size_t calls() {
        std::lock_guard lock(lock_);
        return times_.size();
    }
    std::vector<double> times() {
        std::lock_guard lock(lock_);
        return times_;
    }

private:
    std::mutex lock_;
    std::condition_variable opened_;
    bool open_ = true;
    std::vector<double> times_;
    // By default a folder measures 1000 bytes whatever it holds, so a total of 1000 means that
    // exactly one folder was measured.
    std::function<Sizes(const std::vector<std::filesystem::path>&)> answer_ = [](const auto& folders) {
        Sizes sizes;
        for (const auto& folder : folders) sizes[folder.string()] = 1000;
        return sizes;
    };
};

// The store and the flag are taken by reference and must outlive the task, while the trigger is
// copied into it. The flag lets waitUntil watch for the end without blocking the event loop.
QCoro::Task<void> refreshThenMark(TrashStore& store, QString trigger, bool& done) {
    co_await store.refresh(std::move(trigger));
    done = true;
}

TrashStore::Options fastOptions() {
    TrashStore::Options options;
    // The ratios matter more than the values: the waits between retries grow from 20 ms to 160 ms
    // within a few passes, and the tests' pauses are chosen to outlast these intervals.
    options.timing.pollInterval = 40ms;
    options.timing.debounceInterval = 20ms;
    options.timing.retryInterval = 20ms;
    options.timing.retriesAtFirstInterval = 3;
    options.timing.longestRetryInterval = 160ms;
    options.isApplicationActive = [] { return true; };
    return options;
}

struct TrashFixture : ::testing::Test {
    // The home comes first because the paths below are built from it, and members are initialised
    // in the order they are declared.
    fixtures::TempHome home;
    std::filesystem::path trash = home.makeFolder(".local/share/Trash/files");
    // This path is only named, not created, so it stands for a missing folder.
    std::filesystem::path cloudTrash = home.path("Library/Mobile Documents/.Trash");
    FakeMeasure measure;
};

TEST_F(TrashFixture, MeasuresAtConstructionAndMissingFolderAddsNothing) {
    home.writeFile(".local/share/Trash/files/a", "x");
    TrashStore store({trash, cloudTrash}, measure.function(), fastOptions());
    // Until the first pass has reported, the store claims neither a size nor a failure.
    EXPECT_EQ(store.access(), Access::measuring);
    ASSERT_TRUE(waitUntil([&] { return store.access() == Access::readable; }));
    // Two folders were given, yet the total is 1000: the missing one is not an error and adds
    // nothing.
    EXPECT_EQ(store.trashBytes(), 1000);
    EXPECT_EQ(measure.calls(), 1u);
}

TEST_F(TrashFixture, AnItemPutBackFromOutsideIsAnnouncedWithTheFolderItCameBackTo) {
    const auto origin = home.makeFolder("Library/Caches/Firefox/Profiles/a/cache2");
    // The folder is moved into the Trash, so nothing exists at its origin until the test moves it
    // back.
    std::filesystem::rename(origin, trash / "cache2");
    home.writeFile(".local/share/Trash/info/cache2.trashinfo", "[Trash Info]\nPath=" + origin.string() + "\n");
    home.writeFile(".local/share/Trash/files/emptied", "x");
    home.writeFile(".local/share/Trash/info/emptied.trashinfo", "[Trash Info]\nPath=/nowhere/emptied\n");
    TrashStore store({trash}, measure.function(), fastOptions());
    QStringList restored;
    int announcements = 0;
    QObject::connect(&store, &TrashStore::itemsRestored, [&](const QStringList& origins) {
        restored = origins;
        ++announcements;
    });
    // The first pass only records where the entries came from; later passes are compared with it.
    ASSERT_TRUE(waitUntil([&] { return store.access() == Access::readable; }));
    EXPECT_EQ(announcements, 0) << "what the Trash held at launch was put back by no one";

    // trash-restore: the item goes back, its record goes; another is emptied.
    std::filesystem::rename(trash / "cache2", origin);
    std::filesystem::remove(home.path(".local/share/Trash/info/cache2.trashinfo"));
    std::filesystem::remove(trash / "emptied");
    bool done = false;
    auto pass = refreshThenMark(store, "test", done);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    QCoro::waitFor(std::move(pass));
    EXPECT_EQ(announcements, 1);
    // Both entries have left the Trash, but only cache2 exists again at its origin. Nothing is at
    // /nowhere/emptied, so that one counts as deleted and is not announced.
    EXPECT_EQ(restored, QStringList{QString::fromStdString(origin.string())});
}

TEST_F(TrashFixture, TwoRequestsDuringAPassGiveExactlyOneMorePass) {
    home.writeFile(".local/share/Trash/files/a", "x");
    // The first pass must be stuck inside its measurement when the two requests come in, or they
    // might each get a pass of their own.
    measure.hold();
    TrashStore store({trash}, measure.function(), fastOptions());
    ASSERT_TRUE(waitUntil([&] { return measure.calls() == 1; }));

    bool firstDone = false;
    bool secondDone = false;
    auto first = refreshThenMark(store, "first", firstDone);
    auto second = refreshThenMark(store, "second", secondDone);
    QCoreApplication::processEvents();
    // Neither request may be answered by the running pass, since it may have listed the folders
    // before they were made.
    EXPECT_FALSE(firstDone || secondDone);

    measure.open();
    ASSERT_TRUE(waitUntil([&] { return firstDone && secondDone; }));
    // One pass at construction and one shared by both requests make 2, and both callers wait for
    // that second one.
    EXPECT_EQ(store.passNumber(), 2);
    EXPECT_EQ(measure.calls(), 2u);
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
}

TEST_F(TrashFixture, RefreshWithoutFoldersReturnsAtOnce) {
    TrashStore store({}, measure.function(), fastOptions());
    // With nothing to read, no pass is counted and access stays at measuring; what matters is that
    // the caller is not left waiting.
    QCoro::waitFor(store.refresh("empty"));
    EXPECT_EQ(store.access(), Access::measuring);
    EXPECT_EQ(store.passNumber(), 0);
}

TEST_F(TrashFixture, DeniedFolderMakesTheWholeTrashUnreadableWithZeroBytes) {
    home.writeFile(".local/share/Trash/files/a", "x");
    auto options = fastOptions();
    // Atomic because the store may list folders on another thread while the test changes the flag.
    // It is declared before the store, so it outlives it.
    std::atomic<bool> denyCloud = true;
    options.listFolder = [&](const std::filesystem::path& folder) {
        if (folder == cloudTrash && denyCloud)
            return TrashReadings::LocationListing{TrashReadings::LocationListing::Kind::permissionDenied, {}};
        return TrashReadings::listing(folder);
    };
    TrashStore store({trash, cloudTrash}, measure.function(), options);
    ASSERT_TRUE(waitUntil([&] { return store.access() != Access::measuring; }));
    EXPECT_EQ(store.access(), Access::unreadable);
    // The other folder could be read, but a partial sum would look like the full size, so none is
    // shown.
    EXPECT_EQ(store.trashBytes(), 0);

    // Now the cloud folder is listed for real and found missing, which adds nothing, so the 1000
    // bytes of the home Trash remain.
    denyCloud = false;
    QCoro::waitFor(store.refresh("again"));
    EXPECT_EQ(store.access(), Access::readable);
    EXPECT_EQ(store.trashBytes(), 1000);
}

TEST_F(TrashFixture, InconclusivePassesRetryThenWidenAndSettle) {
    // An empty file gives the folder an entry but no size, so a measurement of 0 cannot be told
    // from one taken too early.
    home.writeFile(".local/share/Trash/files/empty-file", "");
    const struct {
        const char* name;
        Sizes answer;
        Access settled;
    } cases[] = {
        {"entries measuring 0 bytes", Sizes{{trash.string(), 0}}, Access::readable},
        {"measurement failing", Sizes{}, Access::unreadable},
    };
    for (const auto& c : cases) {
        FakeMeasure fake;
        fake.setAnswer([&](const auto&) { return c.answer; });
        TrashStore store({trash}, fake.function(), fastOptions());
        // Two inconclusive passes are too few for a verdict, so access still reads measuring; by
        // the seventh it has settled on one, while the retries go on.
        ASSERT_TRUE(waitUntil([&] { return fake.calls() >= 2; })) << c.name;
        EXPECT_EQ(store.access(), Access::measuring) << c.name;
        ASSERT_TRUE(waitUntil([&] { return fake.calls() >= 7; }, 3000ms)) << c.name;
        EXPECT_EQ(store.access(), c.settled) << c.name;
        EXPECT_EQ(store.trashBytes(), 0) << c.name;

        // No retry comes before its wait (a loaded machine may only make
        // them later): the rule below widens each wait as the passes go on.
        const auto times = fake.times();
        // Seven calls have six gaps. The gap with i = 3 follows the fourth pass and must last at
        // least retryDelay(4), 40 ms. The 3 ms taken off allow for coarse timers.
        for (int i = 0; i < 6; ++i) {
            const double wait = std::chrono::duration<double>(fastOptions().timing.retryDelay(i + 1)).count();
            EXPECT_GE(times[i + 1] - times[i], wait - 0.003) << c.name << " gap " << i;
        }

        fake.setAnswer([&](const auto&) { return Sizes{{trash.string(), 512}}; });
        ASSERT_TRUE(waitUntil([&] { return store.trashBytes() == 512; }, 3000ms)) << c.name;
        EXPECT_EQ(store.access(), Access::readable);
        const auto callsAfterSuccess = fake.calls();
        // 200 ms outlast the longest retry wait of 160 ms, so a retry still scheduled would be due
        // when the events are handled.
        QThread::msleep(200);
        QCoreApplication::processEvents();
        EXPECT_EQ(fake.calls(), callsAfterSuccess) << c.name << ": retries go on after success";
    }
}

// The first retries follow at the retry interval, later ones wait twice
// as long each time, up to the longest interval.
TEST(TrashStoreTiming, RetriesWaitTheRetryIntervalThenTwiceAsLongEachTimeUpToTheLongest) {
    // With three retries at the first interval, passes 1 to 3 give 20 ms and passes 4 to 6 give
    // 40, 80 and 160. Pass 7 would give 320 and is held at 160.
    const auto timing = fastOptions().timing;
    const std::chrono::milliseconds expected[] = {20ms, 20ms, 20ms, 40ms, 80ms, 160ms, 160ms, 160ms};
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(timing.retryDelay(static_cast<int>(i) + 1), expected[i]) << "after " << i + 1 << " passes";
    TrashStore::Timing standard;
    EXPECT_EQ(standard.retryDelay(3), 1'200ms);
    EXPECT_EQ(standard.retryDelay(4), 2'400ms);
    // A hundred passes would mean 97 doublings, far beyond what the millisecond count can hold, so
    // the limit has to take effect without the full product ever being computed.
    EXPECT_EQ(standard.retryDelay(100), 60'000ms) << "the widening stops at the longest interval";
}

TEST_F(TrashFixture, InconclusivePassKeepsTheLastKnownSize) {
    home.writeFile(".local/share/Trash/files/a", "x");
    TrashStore store({trash}, measure.function(), fastOptions());
    ASSERT_TRUE(waitUntil([&] { return store.trashBytes() == 1000; }));
    // From here on the folder has an entry but no size, which makes the passes inconclusive.
    // Unlike a store that has never measured, this one has a result to keep.
    measure.setAnswer([](const auto&) { return Sizes{}; });
    QCoro::waitFor(store.refresh("unmeasurable"));
    EXPECT_EQ(store.access(), Access::readable);
    EXPECT_EQ(store.trashBytes(), 1000);
}

TEST_F(TrashFixture, ChangesInsideTheTrashTriggerOneDebouncedPass) {
    TrashStore store({trash}, measure.function(), fastOptions());
    ASSERT_TRUE(waitUntil([&] { return store.access() == Access::readable; }));
    // An empty folder is a conclusive 0 and needs no retry, so the pass count stands still before
    // the files are written.
    EXPECT_EQ(store.trashBytes(), 0);
    const auto before = store.passNumber();

    for (int i = 0; i < 5; ++i) home.writeFile(".local/share/Trash/files/f" + std::to_string(i), "x");
    ASSERT_TRUE(waitUntil([&] { return store.trashBytes() == 1000; }));
    // Three debounce intervals leave room for a second pass to show up, if the five writes had not
    // been merged into one.
    QThread::msleep(60);
    QCoreApplication::processEvents();
    EXPECT_EQ(store.passNumber(), before + 1);
}

TEST_F(TrashFixture, FolderRemovedAndRecreatedIsWatchedAgain) {
    TrashStore store({trash}, measure.function(), fastOptions());
    ASSERT_TRUE(waitUntil([&] { return store.access() == Access::readable; }));
    const auto before = store.passNumber();

    std::filesystem::remove(trash);
    // Removing the watched folder must itself start a pass, without a refresh from the test.
    ASSERT_TRUE(waitUntil([&] { return store.passNumber() > before; }));
    home.makeFolder(".local/share/Trash/files");
    // This pass finds the new folder and must watch it again, as a watch on the removed folder
    // does not carry over to one of the same name.
    QCoro::waitFor(store.refresh("window shown"));
    EXPECT_EQ(store.trashBytes(), 0);

    // No refresh is asked for here, so the change itself has to be noticed.
    home.writeFile(".local/share/Trash/files/back", "x");
    EXPECT_TRUE(waitUntil([&] { return store.trashBytes() == 1000; }));
}

TEST_F(TrashFixture, PollsOnlyWhileTheApplicationIsActive) {
    home.writeFile(".local/share/Trash/files/a", "x");
    bool active = false;
    auto options = fastOptions();
    options.pollsWhileActive = true;
    options.isApplicationActive = [&] { return active; };
    TrashStore store({trash}, measure.function(), options);
    ASSERT_TRUE(waitUntil([&] { return store.access() == Access::readable; }));
    // 150 ms cover more than three poll intervals of 40 ms, yet the one pass from construction
    // must remain the only one.
    QThread::msleep(150);
    QCoreApplication::processEvents();
    EXPECT_EQ(store.passNumber(), 1);

    active = true;
    // The store gets no signal that the application became active; it has to ask the function
    // again by itself. Reaching 3 takes two polls.
    EXPECT_TRUE(waitUntil([&] { return store.passNumber() >= 3; }));
}

TEST(TrashStoreFolders, HomeTrashFirstThenVolumeTrashesAndNoCloudTrash) {
    fixtures::TempHome home;
    // The cloud Trash really exists here, so its absence from the result is a decision and not a
    // missing folder.
    home.makeFolder("Library/Mobile Documents/.Trash");
    const auto volume = home.makeFolder(home.base().string() + "/Volumes/Ext");
    // A volume's Trash folder carries the user's id in its name, so the test has to build it from
    // the id it runs under.
    const auto uid = std::to_string(::getuid());
    home.makeFolder(volume.string() + "/.Trash-" + uid + "/files");
    // The fifth field of a mountinfo line is the mount point; this is how the volume is found
    // without mounting anything.
    home.writeFile(home.roots().mountInfo.string(),
                   "36 35 98:0 / " + volume.string() + " rw,noatime master:1 - ext4 /dev/sdb1 rw\n");
    EXPECT_EQ(
        TrashStore::trashDirectories(),
        (std::vector<std::filesystem::path>{home.roots().homeTrash / "files", volume / (".Trash-" + uid) / "files"}));
}

// A home whose Trash was never used: nothing complains at the start, and the
// first item a file manager moves there, with the Trash's folders made on
// the way, is measured without a poll.
TEST(TrashStoreWatch, ATrashThatDoesNotExistYetIsWatchedFromAboveAndItsFirstItemIsMeasured) {
    fixtures::TempHome home;
    home.makeFolder(".local/share");
    const auto trash = home.path(".local/share/Trash/files");
    const auto measure = [](const std::vector<std::filesystem::path>& folders) {
        Sizes sizes;
        for (const auto& folder : folders) {
            std::error_code error;
            // Counting entries makes a first and a second item distinguishable as 1000 and 2000.
            // With the error code, a folder that cannot be opened yields an end iterator and a
            // size of 0 instead of an exception.
            sizes[folder.string()] = 1000 * std::distance(std::filesystem::directory_iterator(folder, error),
                                                          std::filesystem::directory_iterator());
        }
        return sizes;
    };
    ::testing::internal::CaptureStderr();
    TrashStore store({trash}, measure, fastOptions());
    // The first pass must finish on a Trash that is not there, so the later change is seen by a
    // store at rest.
    ASSERT_TRUE(waitUntil([&] { return store.passNumber() >= 1 && store.access() != Access::measuring; }));
    // A file elsewhere in the folder above is none of the Trash's business.
    home.writeFile(".local/share/unrelated", "x");
    home.writeFile(".local/share/Trash/info/a.trashinfo", "[Trash Info]\nPath=/a\n");
    home.writeFile(".local/share/Trash/files/a", "x");
    const bool followed = waitUntil([&] { return store.trashBytes() == 1000; });
    // The capture is closed before the expectations, so the collected text can be shown if one of
    // them fails.
    const auto said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(followed) << "the Trash card missed the first move";
    EXPECT_EQ(said.find("cannot watch"), std::string::npos) << said;

    // Once it exists it is watched itself: the next item is measured too.
    home.writeFile(".local/share/Trash/files/b", "x");
    EXPECT_TRUE(waitUntil([&] { return store.trashBytes() == 2000; }));
}

}  // namespace
}  // namespace vantorel
