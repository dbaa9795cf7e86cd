/*
 * Supplies the store tests with a temporary home, replaceable dependencies and short builders for
 * the values a store holds. The fixture's members flow through dependencies() into makeStore(),
 * and the store shares them with the test, so a test can seed them beforehand and inspect them
 * afterwards. Replacing a member affects only stores built later, whereas flipping the access flag
 * also reaches sources already handed out.
 */
#pragma once

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <atomic>
#include <memory>
#include <set>
#include <string>

#include "Platform/UserDefaults.h"
#include "Services/Store/KestroStore.h"
#include "support/TempHome.h"

namespace vantorel::testing {

// A git status checker that answers every folder with one status and
// remembers what it was asked.
class FixedGitChecker final : public GitStatusService {
public:
    explicit FixedGitChecker(GitWorktreeStatus answer) : answer_(answer) {}
    void clearSessionCache() override {}
    void setAccess(ScanAccess) override {}
    // The result is keyed by the folder's path text exactly as passed. A folder given twice yields
    // one entry but adds 2 to the count.
    std::map<std::string, GitWorktreeStatus> cleanupStatuses(const std::vector<std::filesystem::path>& folders,
                                                             std::stop_token) override {
        std::map<std::string, GitWorktreeStatus> statuses;
        for (const auto& folder : folders) statuses[folder.string()] = answer_;
        asked += static_cast<int>(folders.size());
        return statuses;
    }
    // Counts folders, not calls. It is a plain int, so read it only when no call can be running on
    // another thread.
    int asked = 0;

private:
    GitWorktreeStatus answer_;
};

// Scan sources whose Full Disk Access answer the test sets.
struct SourceAccess {
    // Access starts out granted. The flag is atomic and shared, so a test can change it while a
    // store reads it from another thread.
    std::shared_ptr<std::atomic<bool>> granted = std::make_shared<std::atomic<bool>>(true);

    // Only the Full Disk Access answer is replaced; the other sources stay the live ones.
    ScanSources sources() const {
        auto sources = ScanSources::live();
        // The closure copies the shared pointer instead of capturing this, so it stays valid if
        // the sources outlive this object.
        sources.fullDiskAccess = [granted = granted] { return granted->load(); };
        return sources;
    }
};

// A store over a temporary home, in-memory defaults and stand-in sources.
class StoreTest : public ::testing::Test {
protected:
    // What a test store is built with; a test changes what it needs before
    // handing it to `makeStore`.
    KestroStore::Dependencies dependencies(bool withLastScanStore = false) const {
        KestroStore::Dependencies dependencies;
        dependencies.defaults = defaults;
        dependencies.scanSources = access.sources();
        // The last-scan store is opt-in; otherwise the field keeps its default and the test store
        // is not given the file in the temporary home.
        if (withLastScanStore) dependencies.lastScanStore = lastScanStore;
        return dependencies;
    }
    std::unique_ptr<KestroStore> makeStore(bool withLastScanStore = false) const {
        return makeStore(dependencies(withLastScanStore));
    }
    static std::unique_ptr<KestroStore> makeStore(KestroStore::Dependencies dependencies) {
        return std::make_unique<KestroStore>(std::move(dependencies));
    }

    static SafetyInfo safety(SafetyLevel level = SafetyLevel::safe) { return {level, "Headline", "Why", "", {}}; }

    CacheItem cacheItem(const std::string& key, const std::vector<std::filesystem::path>& paths,
                        int64_t bytesEach = 100) const {
        std::vector<CacheLocation> locations;
        // The size is given to each location, not divided among them: two paths at the default
        // carry 100 each. The label is the last path component, which is empty for a path ending
        // in a slash.
        for (const auto& path : paths) locations.push_back({path, bytesEach, Date{}, path.filename().string()});
        return CacheItem(key, locations, "App " + key, false, safety());
    }

    // Unlike cacheItem, this makes an item without a key, from a single location.
    CacheItem pathItem(const std::filesystem::path& path, int64_t bytes = 100) const {
        return CacheItem(std::nullopt, CacheLocation{path, bytes, Date{}, path.filename().string()}, "Folder", false,
                         safety());
    }

    DevTool devTool(const std::string& key, const std::vector<std::filesystem::path>& paths,
                    int64_t bytesEach = 10) const {
        // The total and the per-path sizes must agree: three paths at 10 bytes give a total of 30
        // and three entries of 10. Pass distinct paths, since a repeated one would count twice in
        // the total but once in the map.
        std::map<std::string, int64_t> sizes;
        for (const auto& path : paths) sizes[path.string()] = bytesEach;
        return DevTool::make(key, "Tool " + key, paths, bytesEach * static_cast<int64_t>(paths.size()), sizes, Date{},
                             false, true, safety(), ReinstallSafetyStatus::notApplicable);
    }

    // Artifact names are joined to the root, so they should be relative; an absolute name would
    // replace the root. Each artifact weighs 50 bytes, so two names make 100.
    ProjectGroup project(const std::filesystem::path& root, const std::vector<std::string>& artifactNames) const {
        ProjectGroup group{root.filename().string(), root, {ProjectType::node}, {}};
        for (const auto& name : artifactNames) {
            ProjectCacheArtifact artifact;
            artifact.path = root / name;
            artifact.projectRoot = root;
            artifact.sizeBytes = 50;
            group.artifacts.push_back(artifact);
        }
        // As the developer scan makes its groups.
        group.hashArtifactPlaces();
        return group;
    }

    static SimulatorDevice device(std::string id, std::filesystem::path folder = {}) {
        SimulatorDevice device;
        device.id = std::move(id);
        device.folderURL = std::move(folder);
        return device;
    }

    static SimulatorRuntime runtime(std::string id) {
        SimulatorRuntime runtime;
        runtime.id = std::move(id);
        return runtime;
    }

    static InstalledApp app(std::string name, std::filesystem::path bundle) {
        InstalledApp app;
        app.name = std::move(name);
        app.bundleURL = std::move(bundle);
        return app;
    }

    static UninstallItem leftover(std::filesystem::path path) {
        UninstallItem item;
        item.path = std::move(path);
        return item;
    }

    // A last-scan record of the category holding only its bytes.
    static void recordBytes(KestroStore& store, OverviewCategory category, int64_t bytes) {
        // Edits a copy of the whole map and sets it back, so other categories keep their records
        // and the change passes through the store's setter. An earlier record of this category is
        // replaced entirely, not merged.
        auto records = store.scanRecords();
        ScanRecord record;
        record.bytes = bytes;
        records[category] = record;
        store.setScanRecords(records);
    }

    static LargeFile largeFile(const std::filesystem::path& path, int64_t bytes = 0) {
        LargeFile::Fields fields;
        fields.path = path;
        fields.sizeBytes = bytes;
        return LargeFile::make(std::move(fields));
    }

    // Must stay declared before lastScanFile and lastScanStore, whose initialisers read it.
    // Members are built in this order and destroyed in reverse, so the home also outlives the
    // fixture's hold on them.
    fixtures::TempHome home;
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    // The last-scan file store of a test store, on a file of the temporary home.
    std::filesystem::path lastScanFile = home.base() / "Support" / "last-scan.json";
    std::shared_ptr<LastScanStore> lastScanStore =
        std::make_shared<LastScanStore>(lastScanFile, "test-build", home.home());
    SourceAccess access;
};

}  // namespace vantorel::testing
