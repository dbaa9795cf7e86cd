#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Platform/AtomicFile.h"
#include "Platform/BackgroundFileWriter.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

// A disk that records each write it takes and, until released, holds the
// first one: the disk at its slowest.
class HeldDisk {
public:
    BackgroundFileWriter::Write write() {
        return [this](const fs::path& file, std::string_view contents) {
            if (first_.exchange(false)) {
                holding_.set_value();
                released_.wait();
            }
            std::lock_guard lock(mutex_);
            written_.emplace_back(file, std::string(contents));
            return AtomicFile::write(file, contents);
        };
    }
    void waitUntilHolding() { holdingNow_.wait(); }
    void release() { release_.set_value(); }
    std::vector<std::pair<fs::path, std::string>> written() {
        std::lock_guard lock(mutex_);
        return written_;
    }

private:
    std::atomic<bool> first_{true};
    std::promise<void> holding_;
    std::future<void> holdingNow_ = holding_.get_future();
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
    std::mutex mutex_;
    std::vector<std::pair<fs::path, std::string>> written_;
};

}  // namespace

TEST(BackgroundFileWriter, TheCallerGoesOnWhileTheDiskHoldsAWriteAndTheNewestContentsLand) {
    fixtures::TempHome home;
    const auto settings = home.home() / ".config/app/defaults.json";
    const auto history = home.home() / ".config/app/history.json";
    HeldDisk disk;
    BackgroundFileWriter writer(disk.write());

    writer.write(settings, "one");
    disk.waitUntilHolding();
    // Handed over while the first write is held: each returns at once, and
    // a file handed over twice meanwhile is written once, with its newest.
    writer.write(settings, "two");
    writer.write(history, "h");
    writer.write(settings, "three");
    EXPECT_EQ(writer.pendingContents(settings), "three");
    EXPECT_EQ(writer.pendingContents(history), "h");
    EXPECT_FALSE(fs::exists(settings));

    disk.release();
    writer.waitUntilIdle();
    using Written = std::vector<std::pair<fs::path, std::string>>;
    EXPECT_EQ(disk.written(), (Written{{settings, "one"}, {settings, "three"}, {history, "h"}}));
    EXPECT_EQ(AtomicFile::read(settings), "three");
    EXPECT_EQ(AtomicFile::read(history), "h");
    EXPECT_FALSE(writer.pendingContents(settings));
}

TEST(BackgroundFileWriter, WhatIsPendingIsWrittenInOrderBeforeTheWriterGoes) {
    fixtures::TempHome home;
    HeldDisk disk;
    std::optional<BackgroundFileWriter> writer(std::in_place, disk.write());
    for (const char* name : {"a", "b", "c"}) writer->write(home.home() / name, name);
    // The disk lets go while the owner is already on its way out.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        disk.release();
    });
    writer.reset();
    releaser.join();
    for (const char* name : {"a", "b", "c"}) EXPECT_EQ(AtomicFile::read(home.home() / name), name);
    ASSERT_EQ(disk.written().size(), 3u);
    EXPECT_EQ(disk.written()[2].first, home.home() / "c");
}

TEST(BackgroundFileWriter, WithoutTheProcesssWriterAFileIsWrittenBeforeTheCallReturns) {
    // No test turns the process's writer on: it is the application's own.
    ASSERT_EQ(BackgroundFileWriter::shared(), nullptr);
    fixtures::TempHome home;
    const auto file = home.home() / "defaults.json";
    ASSERT_TRUE(AtomicFile::writeInBackground(file, "now"));
    EXPECT_EQ(AtomicFile::read(file), "now");
    // A file that cannot be made is refused there and then.
    ASSERT_TRUE(AtomicFile::write(home.home() / "not-a-folder", "x"));
    EXPECT_FALSE(AtomicFile::writeInBackground(home.home() / "not-a-folder/defaults.json", "new"));
}

// Whoever handed a write over hears how it ended: a file handed over again
// before its turn tells every caller the outcome of the one write made.
TEST(BackgroundFileWriter, EachCallerIsToldWhetherItsContentsReachedTheDisk) {
    fixtures::TempHome home;
    HeldDisk disk;
    BackgroundFileWriter writer(disk.write());
    std::mutex mutex;
    std::vector<std::pair<std::string, bool>> told;
    const auto tell = [&](std::string who) {
        return [&, who](bool written) {
            std::lock_guard lock(mutex);
            told.emplace_back(who, written);
        };
    };
    const auto file = home.home() / "exclusions.json";
    // A folder where the file's folder should be: its write fails.
    const auto blocked = home.home() / "not-a-folder/exclusions.json";
    ASSERT_TRUE(AtomicFile::write(home.home() / "not-a-folder", "x"));

    writer.write(file, "one", tell("first"));
    disk.waitUntilHolding();
    writer.write(blocked, "lost", tell("blocked"));
    writer.write(file, "two", tell("second"));
    writer.write(file, "three", tell("third"));
    disk.release();
    writer.waitUntilIdle();

    using Told = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(told, (Told{{"first", true}, {"blocked", false}, {"second", true}, {"third", true}}));
    EXPECT_EQ(AtomicFile::read(file), "three");
}

// A switch turned on and off while the disk is slow: the file's write and
// its removal keep their order, what is pending answers the newest wish,
// and whoever hears the outcome reads the disk, never the pending wish.
TEST(BackgroundFileWriter, ARemovalTakesItsTurnAfterTheWritesOfItsFileAndCallersAreToldOnceItIsNoLongerPending) {
    fixtures::TempHome home;
    HeldDisk disk;
    BackgroundFileWriter writer(disk.write());
    const auto entry = home.home() / ".config/autostart/app.desktop";
    const auto other = home.home() / "other.json";

    writer.write(other, "held");
    disk.waitUntilHolding();
    writer.write(entry, "on");
    ASSERT_TRUE(writer.pending(entry));
    EXPECT_EQ(writer.pending(entry)->contents, "on");
    std::optional<bool> pendingWhenTold;
    std::optional<bool> removed;
    writer.remove(entry, [&](bool done) {
        removed = done;
        pendingWhenTold = writer.pending(entry).has_value();
    });
    ASSERT_TRUE(writer.pending(entry));
    EXPECT_FALSE(writer.pending(entry)->contents);
    EXPECT_FALSE(writer.pendingContents(entry));

    disk.release();
    writer.waitUntilIdle();
    EXPECT_EQ(removed, true);
    EXPECT_EQ(pendingWhenTold, false);
    EXPECT_FALSE(fs::exists(entry));

    // Written, then removed in a later turn, then a removal of a missing file.
    writer.write(entry, "on again");
    writer.waitUntilIdle();
    EXPECT_EQ(AtomicFile::read(entry), "on again");
    writer.remove(entry);
    writer.waitUntilIdle();
    EXPECT_FALSE(fs::exists(entry));
    std::optional<bool> missingRemoved;
    writer.remove(entry, [&](bool done) { missingRemoved = done; });
    writer.waitUntilIdle();
    EXPECT_EQ(missingRemoved, true);
}

TEST(BackgroundFileWriter, ARemovalThatFailsIsReported) {
    fixtures::TempHome home;
    BackgroundFileWriter writer(AtomicFile::write, [](const fs::path&) { return false; });
    const auto file = home.home() / "kept.json";
    ASSERT_TRUE(AtomicFile::write(file, "x"));
    std::optional<bool> removed;
    writer.remove(file, [&](bool done) { removed = done; });
    writer.waitUntilIdle();
    EXPECT_EQ(removed, false);
}
