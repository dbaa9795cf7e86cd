#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "Models/UninstallPlans.h"
#include "Services/Apps/AppDotFolderCatalog.h"
#include "Services/Apps/AppFolders.h"
#include "Services/Apps/LeftoverOwnerLedger.h"
#include "Services/Apps/OrphanLeftoverScanPolicy.h"
#include "Utilities/EventStream.h"

namespace vantorel {

class UserDefaults;

// Finds the leftovers of apps that are no longer installed: entries of five
// Library folders and catalogued hidden home folders whose owner is gone and
// whose content nobody touched for the staleness period. Every scan reads a
// fresh index of what is installed, the ledger and the clues; the scanner
// keeps nothing between scans. Immutable; its functions may be called from
// any thread.
class OrphanLeftoverScanner {
public:
    using InstalledAppsReader = std::function<OrphanLeftoverScanPolicy::InstalledAppIndex()>;
    using LedgerReader = std::function<LeftoverOwnerLedger(const std::filesystem::path& home)>;
    using ExclusionTest = std::function<bool(const std::filesystem::path&)>;

    // Empty readers take the live ones: the index of `places`, the shared
    // ledger and the user's exclusions.
    OrphanLeftoverScanner(AppFolders::Places places, std::shared_ptr<const UserDefaults> defaults,
                          AppDotFolderCatalog catalog, InstalledAppsReader installedApps = {}, LedgerReader ledger = {},
                          ExclusionTest isExcluded = {});

    const std::filesystem::path& home() const { return places_.home; }
    // A fresh index of what is installed; blocks.
    OrphanLeftoverScanPolicy::InstalledAppIndex installedAppIndex() const { return installedApps_(); }

    // The orphans, unselected, sized and explained, streamed once all are
    // found and measured: the Library entries root by root, then the hidden
    // folders in catalog order. The staleness period is read now. Nothing
    // comes when the index does not look complete; dropping the stream
    // stops the scan.
    EventStream<UninstallItem> orphanStream() const;

    // The scan itself, on the calling thread; `send` answers false once
    // nobody listens.
    static void run(const AppFolders::Places& places, int staleDays,
                    const OrphanLeftoverScanPolicy::InstalledAppIndex& installed, const LeftoverOwnerLedger& ledger,
                    const AppDotFolderCatalog& catalog, const ExclusionTest& isExcluded,
                    const std::function<bool(UninstallItem)>& send, std::stop_token stop);

private:
    AppFolders::Places places_;
    std::shared_ptr<const UserDefaults> defaults_;
    AppDotFolderCatalog catalog_;
    InstalledAppsReader installedApps_;
    LedgerReader ledger_;
    ExclusionTest isExcluded_;
};

}  // namespace vantorel
