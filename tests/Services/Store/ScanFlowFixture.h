#pragma once

#include <filesystem>
#include <fstream>
#include <vector>

#include "ScanTestSupport.h"
#include "StoreFixture.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::testing {

// A store whose scan streams are fed by the test and whose timers move only
// when the test moves them. Every stream source hands out its feeds in order
// and ends at once when none is left.
class ScanFlowTest : public StoreTest {
protected:
    template <typename Event>
    struct Feeds {
        std::vector<std::shared_ptr<Feed<Event>>> feeds;
        std::size_t used = 0;
        std::shared_ptr<Feed<Event>> add() {
            feeds.push_back(std::make_shared<Feed<Event>>());
            return feeds.back();
        }
        EventStream<Event> next() {
            if (used < feeds.size()) return feeds[used++]->stream();
            return EventStream<Event>::empty();
        }
        void closeAll() {
            for (auto& feed : feeds) feed->close();
        }
    };

    std::unique_ptr<KestroStore> makeScanStore() { return makeStore(scanDependencies()); }

    KestroStore::Dependencies scanDependencies() {
        auto sources = access.sources();
        sources.general = [this](ScanAccess) { return general.next(); };
        sources.developer = [this](ScanAccess) { return developer.next(); };
        sources.projects = [this](ScanAccess) { return projects.next(); };
        sources.largeFiles = [this](int64_t, int) { return walks.next(); };
        sources.aiModels = [this](int64_t, int, ScanAccess, AIModelScanPass pass) {
            return pass == AIModelScanPass::knownStores ? knownStores.next() : looseWeights.next();
        };
        sources.gitStatuses = [this](const std::vector<std::filesystem::path>& folders, std::stop_token) {
            std::map<std::string, GitWorktreeStatus> statuses;
            if (gitAnswer)
                for (const auto& folder : folders) statuses[standardizedPath(folder)] = *gitAnswer;
            return statuses;
        };
        auto dependencies = this->dependencies();
        dependencies.scanSources = std::move(sources);
        dependencies.gitChecker = gitChecker;
        dependencies.flowTimers = timers;
        dependencies.playScanFinishedSound = [this] { ++soundsPlayed; };
        return dependencies;
    }

    void TearDown() override {
        // Let every flow still waiting on a stream run to its end.
        general.closeAll();
        developer.closeAll();
        projects.closeAll();
        walks.closeAll();
        knownStores.closeAll();
        looseWeights.closeAll();
        // The producers end on their own threads; give their last notices
        // time to reach the main thread.
        for (int i = 0; i < 50; ++i) {
            QCoreApplication::processEvents();
            timers->advance(1000);
            QThread::msleep(2);
        }
    }

    bool pump(const std::function<bool()>& done) { return pumpUntil(*timers, done); }
    // An exclusion's rows are judged off the main thread; true once the
    // verdict has landed.
    bool pruned(const KestroStore& store) {
        return pump([&] { return !store.unpublished().isPruningExclusions; });
    }
    void settle() {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            timers->advance(0);
            QThread::msleep(1);
        }
    }

    // A folder under the home folder, last changed long ago, as scanners find them.
    std::filesystem::path oldFolder(std::string_view relative) {
        auto folder = home.makeFolder(relative);
        home.writeFileOfSize(std::string(relative) + "/data.bin", 4096);
        const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
        std::filesystem::last_write_time(folder / "data.bin", longAgo);
        std::filesystem::last_write_time(folder, longAgo);
        return folder;
    }

    std::shared_ptr<ManualFlowTimers> timers = std::make_shared<ManualFlowTimers>();
    // The scans' answer for every folder's git state (none: no answer) and
    // the checker the store's cleanups ask (none by default).
    std::optional<GitWorktreeStatus> gitAnswer;
    std::shared_ptr<GitStatusService> gitChecker;
    int soundsPlayed = 0;
    Feeds<CacheScanEvent> general;
    Feeds<DeveloperScanEvent> developer;
    Feeds<DeveloperScanEvent> projects;
    Feeds<LargeFileScanEvent> walks;
    Feeds<LargeFile> knownStores;
    Feeds<LargeFile> looseWeights;
};

}  // namespace vantorel::testing
