#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "Services/DiskSummary/State/DiskSummaryStore.h"
#include "Services/Store/StoreFixture.h"
#include "Services/TrashStore/State/TrashStore.h"
#include "support/ManualClock.h"

namespace vantorel::fixtures {

// The stores a page of the disk reads: a store over a temporary home, a
// disk of fixed figures, a Trash over an empty folder of the home and a
// clock the test moves. A fixture changes the store's dependencies through
// `storeDependencies`.
class PageStoresFixture : public vantorel::testing::StoreTest {
protected:
    void SetUp() override {
        savedClock = Clock::shared();
        Clock::setShared(clock);
        store = makeStore(storeDependencies());
        disk = std::make_unique<DiskSummaryStore>([this] { return std::optional<VolumeCapacity>(capacity); });
        disk->apply(capacity);
        trash = std::make_unique<TrashStore>(std::vector<std::filesystem::path>{home.path(".local/share/Trash/files")},
                                             TrashReadings::defaultMeasureSizes, TrashStore::Options{});
    }
    void TearDown() override {
        trash.reset();
        disk.reset();
        store.reset();
        Clock::setShared(savedClock);
    }

    virtual KestroStore::Dependencies storeDependencies() { return dependencies(); }

    VolumeCapacity capacity{500'000'000'000, 120'000'000'000};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<const Clock> savedClock;
    std::unique_ptr<KestroStore> store;
    std::unique_ptr<DiskSummaryStore> disk;
    std::unique_ptr<TrashStore> trash;
};

}  // namespace vantorel::fixtures
