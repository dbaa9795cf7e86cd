/*
 * Gives uninstall tests a store whose app scanner looks at temporary folders and whose folder
 * sizes come from a table. Tests write bundles with installed(), fill the table, build the store
 * from uninstallDependencies() and may shut the gate to hold a measurement midway. Measurements
 * can still be running on pool threads when a test ends, so teardown opens the gate and waits for
 * them before the members they read are destroyed.
 */
#pragma once

#include <QThreadPool>
#include <atomic>

#include "ScanFlowFixture.h"
#include "Services/Apps/AppUninstallScanner.h"
#include "Services/Apps/LeftoverOwnerLedger.h"
#include "support/CodeSignatureFixture.h"
#include "support/FakeSizing.h"
#include "support/MountTableFixture.h"
#include "support/FixedRunningApps.h"

namespace vantorel::testing {

// A store over a temporary machine whose installed-app scanner lists the
// fixture's application folders, whose sizes the test answers and whose
// measurements can be held at a gate.
class UninstallStoreTest : public ScanFlowTest {
protected:
    AppFolders::Places places() const { return {home.home(), home.roots().volumes, home.base() / "handoff"}; }

    // Extends the scan flow's dependencies instead of replacing them, so a derived fixture can
    // layer its own changes on top in the same way.
    KestroStore::Dependencies uninstallDependencies() {
        auto dependencies = scanDependencies();
        dependencies.appScanner =
            std::make_shared<AppUninstallScanner>(places(), AppDotFolderCatalog{}, std::vector<std::filesystem::path>{},
                                                  std::make_shared<FixedRunningApps>());
        dependencies.leftoverOwnerLedger = ledger;
        // The callback holds a pointer to the fixture, so a store made from these dependencies
        // must not outlive the test.
        dependencies.postAppFoldersChanged = [this] { ++foldersChangedPosts; };
        return dependencies;
    }
    void writeMountTable(const std::vector<fixtures::FixtureMount>& mounts) const {
        fixtures::writeMountTable(home.roots().mountInfo, mounts);
    }
    std::unique_ptr<KestroStore> makeUninstallStore() { return makeStore(uninstallDependencies()); }

    std::filesystem::path bundle(const std::filesystem::path& folder, const std::string& name,
                                 const std::string& identifier) const {
        return home.tree().writeAppBundle(folder.string(), name, identifier);
    }
    // Writes the bundle to disk and returns the matching record. The store does not know the app
    // until a test hands it over or a scan finds it.
    InstalledApp installed(const std::filesystem::path& folder, const std::string& name,
                           const std::string& identifier) const {
        InstalledApp app;
        app.name = name;
        app.bundleID = identifier;
        app.bundleURL = bundle(folder, name, identifier);
        return app;
    }

    // Sizes by "parent/name", else by name; 4 KiB for anything else; held while the
    // gate is shut.
    FolderSizing::Sizes answer(const std::vector<std::string>& paths) const {
        while (!gate) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        FolderSizing::Sizes sizes;
        for (const auto& path : paths) {
            const std::filesystem::path url(path);
            // The longer key wins, so "Caches/Tool" and "Logs/Tool" can have different sizes while
            // a plain "Tool" covers any other folder of that name.
            auto named = bytesByName.find((url.parent_path().filename() / url.filename()).string());
            if (named == bytesByName.end()) named = bytesByName.find(url.filename().string());
            sizes.emplace(path, named == bytesByName.end() ? 4096 : named->second);
        }
        return sizes;
    }

    void TearDown() override {
        // Opened before the wait below: a measurement held at a shut gate loops until it opens,
        // and the pool would never finish.
        gate = true;
        ScanFlowTest::TearDown();
        // Streams dropped mid-measurement end on pool threads.
        QThreadPool::globalInstance()->waitForDone();
    }

    // Atomic because the test switches it while measuring threads read it. It starts open, so
    // tests that don't care about timing are not held.
    std::atomic<bool> gate{true};
    // Read without a lock during measurements, so a test fills it before starting one.
    std::map<std::string, int64_t> bytesByName;
    fixtures::FakeSizing sizing{[this](const std::vector<std::string>& paths, bool) { return answer(paths); }};
    std::shared_ptr<LeftoverOwnerLedgerStore> ledger =
        std::make_shared<LeftoverOwnerLedgerStore>(home.base() / "support/leftover-owners.json");
    int foldersChangedPosts = 0;
};

}  // namespace vantorel::testing
