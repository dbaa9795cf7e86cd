#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Platform/AtomicFile.h"
#include "Platform/DeferredSync.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

// A flush that records what it was asked for and, until released, holds
// the first one: the disk at its slowest.
class HeldDisk {
public:
    DeferredSync::Sync sync() {
        return [this](const fs::path& file) {
            if (first_.exchange(false)) {
                holding_.set_value();
                released_.wait();
            }
            std::lock_guard lock(mutex_);
            flushed_.push_back(file);
        };
    }
    void waitUntilHolding() { holdingNow_.wait(); }
    void release() { release_.set_value(); }
    std::vector<fs::path> flushed() {
        std::lock_guard lock(mutex_);
        return flushed_;
    }

private:
    std::atomic<bool> first_{true};
    std::promise<void> holding_;
    std::future<void> holdingNow_ = holding_.get_future();
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
    std::mutex mutex_;
    std::vector<fs::path> flushed_;
};

}  // namespace

TEST(DeferredSync, AWriteIsReadableAtOnceWhileTheDiskHoldsItsFlush) {
    fixtures::TempHome home;
    const auto settings = home.home() / ".config/app/defaults.json";
    const auto history = home.home() / ".config/app/history.json";
    HeldDisk disk;
    DeferredSync sync(disk.sync());

    ASSERT_TRUE(AtomicFile::writeSyncingLater(settings, "one", sync));
    disk.waitUntilHolding();
    // The first flush is held; the writes behind it return all the same, and
    // a file written twice while waiting is flushed once.
    ASSERT_TRUE(AtomicFile::writeSyncingLater(settings, "two", sync));
    ASSERT_TRUE(AtomicFile::writeSyncingLater(history, "h", sync));
    ASSERT_TRUE(AtomicFile::writeSyncingLater(settings, "three", sync));
    EXPECT_EQ(AtomicFile::read(settings), "three");
    EXPECT_EQ(AtomicFile::read(history), "h");
    EXPECT_TRUE(disk.flushed().empty());

    disk.release();
    sync.waitUntilIdle();
    EXPECT_EQ(disk.flushed(), (std::vector<fs::path>{settings, settings, history}));
    // Nothing but the two files is left in their folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(settings.parent_path()), fs::directory_iterator()), 2);
}

TEST(DeferredSync, WhatIsPendingIsFlushedInOrderBeforeItGoes) {
    fixtures::TempHome home;
    HeldDisk disk;
    std::optional<DeferredSync> sync(std::in_place, disk.sync());
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(AtomicFile::writeSyncingLater(home.home() / name, name, *sync));
    // The disk lets go while the owner is already on its way out.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        disk.release();
    });
    sync.reset();
    releaser.join();
    EXPECT_EQ(disk.flushed(), (std::vector<fs::path>{home.home() / "a", home.home() / "b", home.home() / "c"}));
}

TEST(DeferredSync, AWriteThatCannotBeMadeIsRefusedAndFlushesNothing) {
    fixtures::TempHome home;
    std::vector<fs::path> flushed;
    std::mutex mutex;
    DeferredSync sync([&](const fs::path& path) {
        std::lock_guard lock(mutex);
        flushed.push_back(path);
    });
    // A file stands where the settings' folder should be.
    const auto blocked = home.home() / "not-a-folder";
    ASSERT_TRUE(AtomicFile::write(blocked, "x"));
    EXPECT_FALSE(AtomicFile::writeSyncingLater(blocked / "settings.json", "new", sync));
    sync.waitUntilIdle();
    EXPECT_TRUE(flushed.empty());
    EXPECT_EQ(AtomicFile::read(blocked), "x");
}
