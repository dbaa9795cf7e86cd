/*
 * Checks the thumbnail service behind the large-file rows: its size arithmetic, its cache keys,
 * its bounded cache and its reading of real files. The fixture's tests swap in a reader that makes
 * solid images in memory, so they need no files and can count reads or hold one back. A request
 * goes from thumbnail() to the reader on a worker thread, and the picture comes back through the
 * main thread's event loop, which is why these tests must keep running events while they wait. The
 * reading tests call readThumbnail directly on files made in a temporary home.
 */
#include <gtest/gtest.h>

#include <QImageReader>
#include <cmath>

#include <QImage>
#include <QSemaphore>
#include <QTest>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>

#include "Utilities/MemoryCaches.h"
#include "Views/LargeFiles/LargeFileThumbnailService.h"
#include "support/TempHome.h"

namespace vantorel::LargeFiles {
namespace {

using namespace std::chrono_literals;

// ARGB32 takes 4 bytes a pixel, which the expected cache costs build on: 56 × 56 × 4 = 12,544.
QImage solidImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// The side is the row's 28 points times the scale, so 28 × 2 = 56, and scales below 1 still give
// 28. The 1200 × 600 picture comes out square, not 56 × 28, while 48 × 40 already fits within 56
// and keeps its size. A null image costs 1 rather than 0.
TEST(LargeFileThumbnailSizes, TheSideFollowsTheScaleAndNothingIsEnlarged) {
    EXPECT_EQ(LargeFileThumbnailService::pixelSide(28, 2), 56);
    for (const double scale : {0.0, 0.5, 1.0}) EXPECT_EQ(LargeFileThumbnailService::pixelSide(28, scale), 28);

    const auto wide = LargeFileThumbnailService::fitted(solidImage(1200, 600), 56);
    EXPECT_EQ(wide.size(), QSize(56, 56));
    EXPECT_EQ(LargeFileThumbnailService::pixelCost(wide), 12'544);
    const auto small = LargeFileThumbnailService::fitted(solidImage(48, 40), 56);
    EXPECT_EQ(small.size(), QSize(48, 40));
    EXPECT_EQ(LargeFileThumbnailService::pixelCost(small), 7'680);
    EXPECT_EQ(LargeFileThumbnailService::pixelCost(QImage()), 1);
}

// The key joins the path and the last use in whole seconds, here 978,307,200 less than the seconds
// added to Date{}. One second more must change the key, so a file used since then doesn't get its
// old picture.
TEST(LargeFileThumbnailSizes, ANewLastUseGivesANewKey) {
    const auto first = LargeFileThumbnailService::cacheKey("/h/a.png", Date{} + 1'000'000'000s);
    EXPECT_EQ(first, "/h/a.png|21692800");
    EXPECT_NE(first, LargeFileThumbnailService::cacheKey("/h/a.png", Date{} + 1'000'000'001s));
}

class LargeFileThumbnailServiceTest : public ::testing::Test {
protected:
    // Delivers on the main thread; the events of the hand-over are run here.
    std::optional<QImage> request(const QString& key, bool* synchronous = nullptr) {
        // The callback writes to these locals by reference, so the wait below has to happen before
        // they go out of scope. While thumbnail() is still running, returned is false; a callback
        // made in that time is therefore a synchronous one. If nothing arrives in 30 seconds the
        // result stays empty, and callers that need a picture assert on it.
        std::optional<QImage> result;
        bool returned = false;
        service.thumbnail("/h/" + key.toStdString(), key, 28, 2, &context, [&](const QImage& image) {
            result = image;
            if (synchronous) *synchronous = !returned;
        });
        returned = true;
        static_cast<void>(QTest::qWaitFor([&] { return result.has_value(); }, 30'000));
        return result;
    }

    LargeFileThumbnailService service;
    QObject context;
    // Atomic because the reader counts on a worker thread while the test reads the total on the
    // main thread.
    std::atomic<int> reads{0};
};

TEST_F(LargeFileThumbnailServiceTest, AHitShowsAtOnceAndAFailureIsNotCached) {
    bool fail = true;
    // The reader fails until the flag is cleared. The first request reads and delivers a null
    // image, the second has to read again because the failure left nothing in the cache, and the
    // third is a hit, so the count stops at 2.
    service.setReader([&](const std::filesystem::path&, int side) {
        ++reads;
        return fail ? QImage() : solidImage(side, side);
    });
    auto failed = request("a");
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isNull());
    EXPECT_FALSE(service.cachedThumbnail("a"));
    fail = false;
    // Starts as true so that the check for false passes only if the callback really wrote to it.
    bool synchronous = true;
    ASSERT_TRUE(request("a", &synchronous));
    EXPECT_FALSE(synchronous);
    EXPECT_EQ(reads.load(), 2);
    ASSERT_TRUE(request("a", &synchronous));
    EXPECT_TRUE(synchronous);
    EXPECT_EQ(reads.load(), 2);
    EXPECT_EQ(service.cachedThumbnail("a")->size(), QSize(56, 56));
}

TEST_F(LargeFileThumbnailServiceTest, TheCacheKeepsWithinBothBoundsAndEmptiesUnderPressure) {
    service.setReader([](const std::filesystem::path&, int) { return solidImage(56, 56); });
    // Twenty more pictures than the count limit push out the oldest, so key 0 is gone and the last
    // one added is still there.
    for (int k = 0; k < LargeFileThumbnailService::countLimit + 20; ++k) request(QString::number(k));
    EXPECT_EQ(service.cachedCount(), LargeFileThumbnailService::countLimit);
    EXPECT_FALSE(service.cachedThumbnail("0"));
    EXPECT_TRUE(service.cachedThumbnail(QString::number(LargeFileThumbnailService::countLimit + 19)));

    // This reader ignores the side asked for, so each picture costs 2000 × 1000 × 4 bytes. Four of
    // them make 32 MB, which has to push out big0 by cost though there are only a few of them.
    service.setReader([](const std::filesystem::path&, int) { return solidImage(2000, 1000); });  // 8 MB each
    for (int k = 0; k < 4; ++k) request(QStringLiteral("big") + QString::number(k));
    EXPECT_LE(service.cachedCost(), LargeFileThumbnailService::costLimit);
    EXPECT_FALSE(service.cachedThumbnail(QStringLiteral("big0")));

    service.memoryPressureOccurred();
    EXPECT_EQ(service.cachedCount(), 0);
    EXPECT_FALSE(service.cachedThumbnail(QStringLiteral("big3")));
}

// A read that ends after later ones counts as used when it was asked for:
// the rows asked for last stay, not the one whose picture took longest.
TEST_F(LargeFileThumbnailServiceTest, AReadEndingLateCountsAsUsedWhenItWasAskedFor) {
    // Starts with no permits, so the slow read blocks its worker until release() below. The other
    // requests must finish meanwhile, which needs more than one worker.
    QSemaphore release;
    service.setReader([&](const std::filesystem::path& path, int side) {
        if (path.filename() == "slow") release.acquire();
        return solidImage(side, side);
    });
    bool slowDone = false;
    service.thumbnail("/h/slow", QStringLiteral("slow"), 28, 2, &context, [&](const QImage&) { slowDone = true; });
    // With the slow picture there is one entry more than the limit. It was asked for first, so it
    // is the one to go; ordering by the time of arrival would drop key 0 instead.
    for (int k = 0; k < LargeFileThumbnailService::countLimit; ++k) request(QString::number(k));
    release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slowDone; }, 30'000));
    EXPECT_EQ(service.cachedCount(), LargeFileThumbnailService::countLimit);
    EXPECT_FALSE(service.cachedThumbnail(QStringLiteral("slow")));
    for (int k = 0; k < LargeFileThumbnailService::countLimit; ++k)
        EXPECT_TRUE(service.cachedThumbnail(QString::number(k))) << k;
}

TEST_F(LargeFileThumbnailServiceTest, TheMemoryPagesActionEmptiesTheSharedCache) {
    // The shared instance outlives this test, so the real reader is put back at the end. The
    // fixture's request() can't be used here, as it asks the fixture's own service.
    auto& shared = LargeFileThumbnailService::shared();
    shared.setReader([](const std::filesystem::path&, int side) { return solidImage(side, side); });
    std::optional<QImage> result;
    shared.thumbnail("/h/x.png", QStringLiteral("shared-key"), 28, 2, &context,
                     [&](const QImage& image) { result = image; });
    static_cast<void>(QTest::qWaitFor([&] { return result.has_value(); }, 30'000));
    ASSERT_TRUE(shared.cachedThumbnail(QStringLiteral("shared-key")));
    MemoryCaches::clearAll();
    EXPECT_FALSE(shared.cachedThumbnail(QStringLiteral("shared-key")));
    shared.setReader(&LargeFileThumbnailService::readThumbnail);
}

TEST_F(LargeFileThumbnailServiceTest, ARowScrolledAwayDropsItsQueuedWork) {
    QSemaphore release;
    std::vector<std::string> readPaths;
    std::mutex lock;
    // With a single worker held in the first read, the second request has to wait in the queue,
    // where cancel() can still reach it.
    service.setMaxWorkers(1);
    service.setReader([&](const std::filesystem::path& path, int side) {
        {
            // Guards the list against the worker's writes. The scope ends before the semaphore is
            // acquired, so a blocked read doesn't hold the mutex.
            std::lock_guard guard(lock);
            readPaths.push_back(path.string());
        }
        if (path.filename() == "first") release.acquire();
        return solidImage(side, side);
    });
    bool firstDone = false;
    bool secondDone = false;
    service.thumbnail("/h/first", QStringLiteral("first"), 28, 2, &context, [&](const QImage&) { firstDone = true; });
    const auto second = service.thumbnail("/h/second", QStringLiteral("second"), 28, 2, &context,
                                          [&](const QImage&) { secondDone = true; });
    service.cancel(second);
    release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstDone; }, 30'000));
    ASSERT_TRUE(service.waitForWorkers(5000));
    // Runs the event loop a little longer after the workers are done, so that a delivery for the
    // cancelled request would show up before the checks.
    QTest::qWait(20);
    EXPECT_TRUE(firstDone);
    EXPECT_FALSE(secondDone);
    EXPECT_EQ(readPaths, std::vector<std::string>{"/h/first"});
    EXPECT_FALSE(service.cachedThumbnail(QStringLiteral("second")));
}

// A preview must not make a file look used: the last use is the later of
// its access and modification times.
TEST(LargeFileThumbnailReading, ReadingAPictureKeepsItsAccessTimeAndRefusesWhatIsNoPlainFile) {
    fixtures::TempHome home;
    const auto picture = home.path("Pictures/Beach.png");
    std::filesystem::create_directories(picture.parent_path());
    ASSERT_TRUE(solidImage(1200, 600).save(QString::fromStdString(picture.string())));
    const timespec longAgo{1'600'000'000, 0};
    // The first entry is the access time and the second the modification time. They are set after
    // saving, since writing the file changes them. Being old and equal, they would let an ordinary
    // read update the access time even on a relatime mount.
    const timespec times[2] = {longAgo, longAgo};
    ASSERT_EQ(::utimensat(AT_FDCWD, picture.c_str(), times, 0), 0);

    const auto image = LargeFileThumbnailService::readThumbnail(picture, 56);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(56, 56));
    struct stat status {};
    ASSERT_EQ(::stat(picture.c_str(), &status), 0);
    EXPECT_EQ(status.st_atim.tv_sec, longAgo.tv_sec);

    // The link points at a picture that was just read successfully, so the refusal comes from the
    // link itself.
    const auto link = home.path("Pictures/link.png");
    std::filesystem::create_symlink(picture, link);
    EXPECT_TRUE(LargeFileThumbnailService::readThumbnail(link, 56).isNull());
    // Opening a pipe for reading normally blocks until a writer appears, and there is none here,
    // so a plain open would hang the test.
    const auto fifo = home.path("Pictures/pipe.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(LargeFileThumbnailService::readThumbnail(fifo, 56).isNull());
    EXPECT_TRUE(LargeFileThumbnailService::readThumbnail(home.path("Pictures"), 56).isNull());

    const auto small = home.path("Pictures/small.png");
    ASSERT_TRUE(solidImage(48, 40).save(QString::fromStdString(small.string())));
    EXPECT_EQ(LargeFileThumbnailService::readThumbnail(small, 56).size(), QSize(48, 40));
}

}  // namespace
}  // namespace vantorel::LargeFiles

namespace vantorel::LargeFiles {
namespace {

// A picture larger than Qt lets a reader allocate at once still gets its
// thumbnail: it is read at the thumbnail's size, within the limit.
TEST(LargeFileThumbnailReading, APictureOverTheImageAllocationLimitStillGetsAThumbnail) {
    fixtures::TempHome home;
    std::filesystem::create_directories(home.path("Pictures"));
    // The limit is in megabytes, and 0 would mean no limit, leaving nothing to exceed. With a
    // limit of 256, the side below would be the square root of 73,819,750.4 rounded up, or 8592.
    const int limitMB = QImageReader::allocationLimit();
    ASSERT_GT(limitMB, 0);
    // A side whose 32-bit pixels take a tenth more than the limit.
    const int side = static_cast<int>(std::ceil(std::sqrt(limitMB * 1.1 * 1024 * 1024 / 4)));
    for (const char* extension : {"jpg", "png"}) {
        const auto file = home.path(std::string("Pictures/panorama.") + extension);
        {
            // Lives in its own scope so that its pixels are freed before the file is read back.
            // The allocation limit applies to image readers, not to an image built directly.
            QImage big(side, side, QImage::Format_RGB32);
            big.fill(QColor(20, 120, 200));
            ASSERT_TRUE(big.save(QString::fromStdString(file.string()))) << extension;
        }
        // Shows first that an ordinary full read of this file fails; otherwise the thumbnail's
        // success would prove nothing about the limit.
        QImageReader whole(QString::fromStdString(file.string()));
        EXPECT_TRUE(whole.read().isNull()) << extension << ": the whole picture is over the limit";
        const auto image = LargeFileThumbnailService::readThumbnail(file, 56);
        ASSERT_FALSE(image.isNull()) << extension;
        EXPECT_EQ(image.size(), QSize(56, 56)) << extension;
        std::filesystem::remove(file);
    }
}

}  // namespace
}  // namespace vantorel::LargeFiles
