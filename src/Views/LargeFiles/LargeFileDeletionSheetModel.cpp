/*
 * Takes the store's trashable selection and its fully selected duplicate sets, and turns them into
 * texts and maps for QML. Store signals lead through refresh() to show(), which replaces the lists
 * together and then emits changed(), so the getters work from one snapshot. Confirming and
 * cancelling go back to the store and leave the lists here as they are.
 */
#include "LargeFileDeletionSheetModel.h"

#include "LargeFilesPlan.h"
#include "Services/Store/KestroStore.h"
#include "Utilities/Formatting.h"
#include "Utilities/State/QtText.h"

namespace vantorel::LargeFiles {

namespace {

// Runs the confirmation to its end on its own: the sheet is gone by then.
QCoro::Task<> largeFileDeletionRun(QPointer<KestroStore> store) {
    // The pointer is taken by value, so the coroutine keeps its own copy and needs nothing from
    // the model after it starts.
    if (store) co_await store->confirmLargeFileDeletion();
}

}  // namespace

LargeFileDeletionSheetModel::LargeFileDeletionSheetModel(QObject* parent) : QObject(parent) {}

void LargeFileDeletionSheetModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    // Dropped before the new store is taken, or the former store's signals would still refresh
    // this model.
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    store_ = store;
    if (store_) {
        // While the sheet is hidden these signals change nothing, so the last content stays in
        // place when it closes; the sheet's own signal brings it up to date when it opens.
        const auto follow = [this] {
            if (store_->showLargeFileDeletionSheet()) refresh();
        };
        connections_.push_back(connect(store_, &KestroStore::showLargeFileDeletionSheetChanged, this, follow));
        connections_.push_back(connect(store_, &KestroStore::largeFilesChanged, this, follow));
        connections_.push_back(connect(&store_->largeFileSelection(), &LargeFileSelection::idsChanged, this, follow));
        connections_.push_back(
            connect(&store_->largeFileDuplicates(), &LargeFileDuplicateIndex::indexChanged, this, follow));
    }
    // Runs whether or not the sheet is shown, and with a null store empties the lists.
    refresh();
}

void LargeFileDeletionSheetModel::refresh() {
    if (!store_) {
        show({}, {});
        return;
    }
    show(store_->selectedTrashableLargeFiles(), store_->duplicateGroupsFullyConsumedBySelection());
}

void LargeFileDeletionSheetModel::show(std::vector<LargeFile> files, std::vector<DuplicateGroup> consumedGroups) {
    files_ = std::move(files);
    // Sorted from the member, so files_ must be filled first; files_ itself keeps the order it was
    // given in.
    sorted_ = trashSheetOrder(files_);
    consumed_ = std::move(consumedGroups);
    emit changed();
}

// Each map carries the same seven keys; a file without a kind gets an empty explanation, not a
// missing one.
QVariantList LargeFileDeletionSheetModel::files() const {
    QVariantList list;
    for (const auto& file : sorted_)
        list.push_back(QVariantMap{
            {QStringLiteral("id"), qtText(file.id)},
            {QStringLiteral("name"), qtText(file.displayName())},
            {QStringLiteral("folderPath"), qtText(parentFolderPath(file))},
            {QStringLiteral("sizeText"), qtText(formatBytes(file.sizeBytes))},
            {QStringLiteral("symbol"), qtText(std::string(symbolName(file.category)))},
            {QStringLiteral("syncsWithICloud"), file.syncsWithICloud},
            {QStringLiteral("explanation"), file.kind ? qtText(LargeFileKinds::explanation(*file.kind)) : QString()},
        });
    return list;
}

QStringList LargeFileDeletionSheetModel::consumedSetLines() const {
    QStringList lines;
    for (const auto& line : consumedGroupLines(consumed_, files_)) lines << qtText(line);
    return lines;
}

QString LargeFileDeletionSheetModel::iCloudWarning() const {
    const int synced =
        static_cast<int>(std::ranges::count_if(files_, [](const LargeFile& file) { return file.syncsWithICloud; }));
    const auto warning = LargeFile::iCloudDeletionWarning(synced, static_cast<int>(files_.size()));
    return warning ? qtText(*warning) : QString();
}

QString LargeFileDeletionSheetModel::sizeLine() const {
    // Summed in 64 bits: two files of 3,000,000,000 bytes already pass the 32-bit range.
    int64_t total = 0;
    for (const auto& file : files_) total += file.sizeBytes;
    return qtText(trashSizeLine(total));
}

QString LargeFileDeletionSheetModel::confirmTitle() const {
    return qtText(trashConfirmTitle(itemCount()));
}

// A QCoro task starts at once and runs on when the returned task is dropped, so nothing waits
// here. When the store no longer shows the sheet, no run is started.
void LargeFileDeletionSheetModel::confirm() {
    // The store reads its selection again: what is moved is what is
    // selected now.
    if (store_ && store_->showLargeFileDeletionSheet()) largeFileDeletionRun(store_);
}

void LargeFileDeletionSheetModel::cancel() {
    if (store_) store_->dismissLargeFileDeletionSheet();
}

}  // namespace vantorel::LargeFiles
