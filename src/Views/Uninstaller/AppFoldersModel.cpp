/*
 * Caches what the header link and its popover show, and hands it to QML through properties. Two
 * groups of store signals drive it: changes to apps or folders rebuild the summary and then the
 * link state, the rest rebuild the link state alone from the summary already held. The summary
 * must be fresh before the link state is worked out, because visibility and rows are read from it.
 * Adding a folder runs as an asynchronous flow whose outcome comes back through the message.
 */
#include "AppFoldersModel.h"

#include <QVariantMap>

#include "AppFoldersRules.h"
#include "Services/Store/AppFolderAdding.h"
#include "Services/Store/ScanFlows.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Views/PageHeaders/PageSubtitles.h"

namespace vantorel::Uninstaller {

AppFoldersModel::AppFoldersModel(QObject* parent) : QObject(parent) {}

void AppFoldersModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    // Without this the previous store, if still alive, would go on triggering refreshes of a model
    // that now reads another one.
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    store_ = store;
    if (store_) {
        // The summary counts apps per folder: only the apps and the
        // folders change it.
        for (auto signal : {&KestroStore::installedAppsChanged, &KestroStore::appFolderPathsChanged})
            connections_.push_back(connect(store_, signal, this, [this] {
                // This order matters: refresh() decides on the link from summary_ and signals at
                // once.
                refreshSummary();
                refresh();
            }));
        // These change whether the link shows or what its subtitle says, not the folders, so the
        // held summary is used again.
        for (auto signal : {&KestroStore::selectedTabChanged, &KestroStore::uninstallSectionChanged,
                            &KestroStore::selectedAppIDsChanged, &KestroStore::removableBytesByAppIDChanged})
            connections_.push_back(connect(store_, signal, this, [this] { refresh(); }));
    }
    emit storeChanged();
    refreshSummary();
    refresh();
}

void AppFoldersModel::refreshSummary() {
    // With no store a default summary takes over, so nothing counted for the earlier store stays
    // behind.
    summary_ = store_ ? store_->appFolderSummary() : AppFolderSummary{};
}

void AppFoldersModel::refresh() {
    bool shows = false;
    QString lead;
    QString tail;
    if (store_) {
        shows = showsAppFoldersLink(store_->selectedTab(), store_->uninstallSection(), !store_->installedApps().empty(),
                                    summary_);
        if (shows) {
            // The parts may be absent; the link then still shows, with both texts empty.
            if (const auto parts = PageHeaders::installedAppsSubtitleParts(*store_)) {
                lead = QString::fromStdString(parts->lead);
                tail = QString::fromStdString(formatLocalized("· %@", {parts->tail}));
            }
        }
    }
    // The folder rows follow the summary, which may change while the link
    // and its texts stay.
    showsLink_ = shows;
    subtitleLead_ = lead;
    subtitleTail_ = tail;
    // One signal covers the link, its texts and the rows, so all of them are stored before it goes
    // out.
    emit linkChanged();
}

QString AppFoldersModel::linkText() const {
    return QString::fromStdString(appFoldersLinkText(summary_.folders.size()));
}

QVariantList AppFoldersModel::folders() const {
    QVariantList rows;
    for (const auto& folder : summary_.folders) {
        // A folder without a path line gets an empty string, so the key is present in each row.
        const auto pathLine = appFolderPathLine(folder);
        rows.push_back(QVariantMap{
            {QStringLiteral("name"), QString::fromStdString(folder.name)},
            {QStringLiteral("pathLine"), pathLine ? QString::fromStdString(*pathLine) : QString()},
            {QStringLiteral("countText"), QString::fromStdString(appFolderCountText(folder))},
            {QStringLiteral("symbol"), QString::fromStdString(appFolderSymbol(folder.kind))},
        });
    }
    return rows;
}

QUrl AppFoldersModel::pickerStart() const {
    return appFolderPickerStart();
}

QString AppFoldersModel::pickerTitle() const {
    return QString::fromStdString(appFolderPickerTitle());
}

void AppFoldersModel::resetMessage() {
    setMessage({});
}

void AppFoldersModel::setMessage(const QString& message) {
    // The same refusal twice in a row signals once.
    if (message_ == message) return;
    message_ = message;
    emit messageChanged();
}

void AppFoldersModel::addFolder(const QUrl& folder) {
    // A URL that is not a local file is dropped here and leaves the current message as it was.
    if (!store_ || !folder.isLocalFile()) return;
    // The flow may outlast the model or the store, so it holds guarded pointers and checks the
    // model again after the await.
    QPointer<AppFoldersModel> self(this);
    QPointer<KestroStore> store(store_);
    const std::filesystem::path path = folder.toLocalFile().toStdString();
    startFlow([self, store, path](RunningFlow&) -> QCoro::Task<> {
        if (!store) co_return;
        const auto refusal = co_await AppFolderAdding::add(path, *store);
        if (self) self->setMessage(refusal ? QString::fromStdString(*refusal) : QString());
    });
}

void AppFoldersModel::openSettings() {
    if (store_) store_->setSelectedTab(KestroStore::Tab::settings);
}

}  // namespace vantorel::Uninstaller
