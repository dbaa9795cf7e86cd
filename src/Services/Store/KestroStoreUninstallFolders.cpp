/*
 * Follows the application folder roots and decides when to ask for a new app scan. A mount change
 * reads the roots again on a pool thread and compares them with the last list. A folder added by
 * the user skips the comparison, is announced through a callback or the session bus, and leads
 * straight to the scan request. Work that resumes after such a read checks a QPointer before it
 * touches the store.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QPointer>
#include <QtConcurrent/QtConcurrent>
#include <qcoro/qcorofuture.h>

#include "Platform/PlatformRoots.h"
#include "Services/DiskSummary/State/MountTableWatcher.h"
#include "Services/Apps/AppFolderSummary.h"
#include "Services/Apps/AppUninstallScanner.h"
#include "Services/RemovedApps/RemovedAppHandoff.h"
#include "Services/Store/AppFolderAdding.h"
#include "Services/Store/KestroStore.h"
#include "Utilities/Localization.h"

// The application folders as the store follows them: drives that come and
// go, folders the user adds, the folder paths the summary and the suites
// read. Apps are scanned again only when the roots really changed and apps
// were already (or are being) scanned in this run.
namespace vantorel {

namespace fs = std::filesystem;

namespace {

// The lists are later compared with ==, so a change in order counts as a change too.
std::vector<std::string> rootPaths(const AppFolders::Places& places) {
    std::vector<std::string> paths;
    for (const auto& root : AppFolders::roots(places)) paths.push_back(root.string());
    return paths;
}

void postAppFoldersChangedOnSessionBus() {
    const auto text = [](std::string_view view) {
        // The length is passed along because a string_view need not end in a null character.
        return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
    };
    auto signal =
        QDBusMessage::createSignal(text(RemovedAppHandoff::objectPath), text(RemovedAppHandoff::interfaceName),
                                   text(RemovedAppHandoff::appFoldersChangedMember));
    signal << QString();
    QDBusConnection::sessionBus().send(signal);
}

}  // namespace

void KestroStore::startWatchingAppFolderDrives() {
    if (mountWatcher_) return;
    QPointer<KestroStore> self(this);
    mountWatcher_ = std::make_shared<MountTableWatcher>(PlatformRoots::current().mountInfo, [self] {
        if (self) self->driveMountsChanged();
    });
    // Stores the starting list without comparing, so that the first mount change has something to
    // be measured against.
    readAppFolderRoots(false);
}

// With compare unset the list is only stored. With it set, going from {/A} to {/A, /B} stores the
// new list and asks for a rescan, while an unchanged {/A} ends early.
QCoro::Task<> KestroStore::readAppFolderRoots(bool compare) {
    QPointer<KestroStore> self(this);
    // places is copied before the worker starts, so the worker never touches the scanner.
    auto reading = QtConcurrent::run([places = appScanner_->places()] { return rootPaths(places); });
    auto paths = co_await reading;
    if (!self) co_return;
    if (compare && paths == state_.lastAppFolderRoots) co_return;
    state_.lastAppFolderRoots = std::move(paths);
    if (compare) rescanAppsForNewFolders();
}

void KestroStore::driveMountsChanged() {
    readAppFolderRoots(true);
}

void KestroStore::rescanAppsForNewFolders() {
    if (hasCompletedInstalledAppsScan() || isScanningInstalledApps()) requestScans({ScanStep::apps});
}

void KestroStore::appFoldersChanged() {
    // Only renews the stored list: the rescan is requested below anyway, and comparing could
    // request it twice.
    readAppFolderRoots(false);
    if (postAppFoldersChanged_)
        postAppFoldersChanged_();
    else
        postAppFoldersChangedOnSessionBus();
    rescanAppsForNewFolders();
}

void KestroStore::refreshAppFolderPaths() {
    QPointer<KestroStore> self(this);
    auto places = appScanner_->places();
    [](QPointer<KestroStore> self, AppFolders::Places places) -> QCoro::Task<> {
        auto reading = QtConcurrent::run([places] { return readAppFolderPaths(places); });
        auto paths = co_await reading;
        if (self) self->setAppFolderPaths(std::move(paths));
    }(self, std::move(places));
}

// Uses the folder paths last stored by refreshAppFolderPaths and does not read them anew.
AppFolderSummary KestroStore::appFolderSummary() const {
    std::vector<std::string> paths;
    for (const auto& app : installedApps()) paths.push_back(app.bundleURL.string());
    return AppFolderSummary::make(paths, appFolderPaths(), appScanner_->places().home);
}

std::string AppFolderAdding::saveFailedMessage() {
    return localized("Brisklet couldn’t save the folder list. Try again.");
}

std::string AppFolderAdding::refusalTitle() {
    return localized("Brisklet can’t add that folder");
}

// Returns nullopt on success and otherwise the message to show. The store reference is used only
// before the await; afterwards self stands in for it, so a folder can be saved even if the store
// has gone meanwhile.
QCoro::Task<std::optional<std::string>> AppFolderAdding::add(fs::path folder, KestroStore& store) {
    QPointer<KestroStore> self(&store);
    auto adding = QtConcurrent::run([folder, places = store.uninstallScanner().places()] {
        return AppFolders::add(folder, places, Clock::shared()->now());
    });
    const auto result = co_await adding;
    if (result.refusal) co_return AppFolderListing::message(*result.refusal);
    if (result.saveFailed) co_return saveFailedMessage();
    if (self) self->appFoldersChanged();
    co_return std::nullopt;
}

}  // namespace vantorel
