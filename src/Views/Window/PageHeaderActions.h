#pragma once

#include <QString>
#include <optional>

#include "Views/Window/Navigation.h"

namespace vantorel::window {

// The uninstaller's selections and requests as the header's buttons need
// them, read from the store; tests give their own.
class UninstallerSelection {
public:
    virtual ~UninstallerSelection() = default;
    virtual int selectedAppCount(const KestroStore& store) const;
    virtual int selectedOrphanCount(const KestroStore& store) const;
    virtual qint64 selectedOrphanBytes(const KestroStore& store) const;
    virtual int selectedCommandLineToolCount(const KestroStore& store) const;
    virtual qint64 selectedCommandLineToolBytes(const KestroStore& store) const;
    // Starts the plan's building; the review sheet follows the store.
    virtual void requestUninstallSelectedApps(KestroStore& store);
    virtual void requestOrphanCleanup(KestroStore& store);
    virtual void requestCommandLineToolRemoval(KestroStore& store);
};

// One button of a page header.
struct PageHeaderAction {
    // What pressing the button does.
    enum class Press {
        nothing,
        // Stops a running category scan, else scans everything: decided
        // when pressed.
        stopOrScanEverything,
        scanCachesAndDevTools,
        scanLargeFiles,
        scanUninstaller,
        confirmSafeClean,
        showDeletionSheet,
        showLargeFileDeletionSheet,
        uninstallSelectedApps,
        removeOrphans,
        removeCommandLineTools,
    };

    QString title;  // English key; localized by the label
    std::optional<QString> systemImage;
    bool isBusy = false;
    bool isCleaning = false;
    std::optional<qint64> suffixBytes;
    int selectedCount = 0;
    bool isDisabled = false;
    std::optional<QString> help;
    Press press = Press::nothing;

    bool operator==(const PageHeaderAction&) const = default;
};

// The two buttons of a page: the secondary (scan, rescan or stop) and the
// primary (clean, delete, uninstall or remove). A page shows its bar only
// when it has both.
struct PageHeaderActions {
    std::optional<PageHeaderAction> secondary;
    std::optional<PageHeaderAction> primary;
    bool showsBar() const { return secondary && primary; }
};

PageHeaderActions pageHeaderActions(Tab tab, KestroStore& store, const UninstallerSelection& uninstaller);
// "Look deeper" sits beside the scan button of the pages whose scan is
// limited without Full Disk Access.
bool showsLookDeeper(Tab tab, const KestroStore& store);

}  // namespace vantorel::window
