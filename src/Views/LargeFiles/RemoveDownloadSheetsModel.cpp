/*
 * Mirrors the store's pending removal request and its latest result, and turns them into the texts
 * and card lists that two sheets display. A store signal runs follow(), which hands both values to
 * show(); show() keeps copies and emits changed(), the one signal behind every property. The
 * getters compute from those copies on each call and hold no cache. The button handlers leave the
 * copies alone: the sheets change only once new values come back through follow() or show().
 */
#include "RemoveDownloadSheetsModel.h"

#include <QUrl>

#include "Platform/PlatformRoots.h"
#include "Services/Store/KestroStore.h"
#include "Utilities/State/DesktopLauncher.h"
#include "Utilities/State/QtText.h"

namespace vantorel::LargeFiles {

namespace {

// The QPointer is taken by value, so the coroutine frame holds its own copy after confirm() has
// returned. A QCoro task starts running at once, so the null check happens during the call.
QCoro::Task<> removeDownloadRun(QPointer<KestroStore> store) {
    if (store) co_await store->confirmRemoveDownloads();
}

// An absent size or detail becomes an empty string, so each map carries the same six keys and QML
// never reads an undefined one.
QVariantList removeDownloadCardList(const std::vector<RemoveDownloadCard>& cards) {
    QVariantList list;
    for (const auto& card : cards)
        list.push_back(QVariantMap{
            {QStringLiteral("id"), qtText(card.id)},
            {QStringLiteral("name"), qtText(card.name)},
            {QStringLiteral("location"), qtText(card.location)},
            {QStringLiteral("size"), card.size ? qtText(*card.size) : QString()},
            {QStringLiteral("detail"), card.detail ? qtText(*card.detail) : QString()},
            {QStringLiteral("showsCloud"), card.showsCloud},
        });
    return list;
}

}  // namespace

RemoveDownloadSheetsModel::RemoveDownloadSheetsModel(QObject* parent) : QObject(parent) {}

void RemoveDownloadSheetsModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    // Without this the previous store would go on triggering follow(), which reads the new one.
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    store_ = store;
    if (store_) {
        connections_.push_back(connect(store_, &KestroStore::pendingRemoveDownloadChanged, this, [this] { follow(); }));
        connections_.push_back(connect(store_, &KestroStore::removeDownloadResultChanged, this, [this] { follow(); }));
    }
    // The signals report only later changes, so the current values are fetched here; a null store
    // clears both sheets.
    follow();
}

// Either signal re-reads both values, so the request and the result shown come from the same
// moment.
void RemoveDownloadSheetsModel::follow() {
    if (store_)
        show(store_->pendingRemoveDownload(), store_->removeDownloadResult());
    else
        show(std::nullopt, std::nullopt);
}

void RemoveDownloadSheetsModel::show(std::optional<RemoveDownloadRequest> request,
                                     std::optional<RemoveDownloadResult> result) {
    request_ = std::move(request);
    result_ = std::move(result);
    emit changed();
}

void RemoveDownloadSheetsModel::setHome(std::filesystem::path home) {
    home_ = std::move(home);
    // The removed and skipped cards are built with the home folder, so they must be read again.
    emit changed();
}

std::filesystem::path RemoveDownloadSheetsModel::home() const {
    return home_ ? *home_ : PlatformRoots::current().home;
}

QString RemoveDownloadSheetsModel::confirmTitle() const {
    return request_ ? qtText(removeDownloadConfirmTitle(static_cast<int>(request_->files.size()))) : QString();
}

QString RemoveDownloadSheetsModel::confirmExplanation() const {
    return request_ ? qtText(removeDownloadConfirmExplanation(static_cast<int>(request_->files.size()))) : QString();
}

QVariantList RemoveDownloadSheetsModel::confirmCards() const {
    return request_ ? removeDownloadCardList(removeDownloadConfirmCards(*request_)) : QVariantList();
}

// The note is empty in two cases: there is no request, or the two counts give no note.
QString RemoveDownloadSheetsModel::leftOutNote() const {
    if (!request_) return {};
    const auto note = removeDownloadLeftOutNote(request_->localOnlyCount, request_->notReadyCount);
    return note ? qtText(*note) : QString();
}

// Unlike the other getters this one formats a line without a request too, with a total of 0. Files
// of 1,500 and 2,500 bytes give 4,000.
QString RemoveDownloadSheetsModel::sizeLine() const {
    int64_t total = 0;
    if (request_)
        for (const auto& file : request_->files) total += file.sizeBytes;
    return qtText(removeDownloadSizeLine(total));
}

QString RemoveDownloadSheetsModel::resultTitle() const {
    return result_ ? qtText(removeDownloadResultTitle(static_cast<int>(result_->report.removed.size()))) : QString();
}

QString RemoveDownloadSheetsModel::resultExplanation() const {
    if (!result_) return {};
    return qtText(removeDownloadResultExplanation(static_cast<int>(result_->report.removed.size()),
                                                  result_->report.bytesFreed()));
}

QVariantList RemoveDownloadSheetsModel::removedCards() const {
    return result_ ? removeDownloadCardList(removeDownloadRemovedCards(result_->report, home())) : QVariantList();
}

QVariantList RemoveDownloadSheetsModel::skippedCards() const {
    return result_ ? removeDownloadCardList(removeDownloadSkippedCards(result_->report, home())) : QVariantList();
}

QString RemoveDownloadSheetsModel::stillSelectedNote() const {
    if (!result_) return {};
    const auto note = removeDownloadStillSelectedNote(result_->stillSelectedCount);
    return note ? qtText(*note) : QString();
}

void RemoveDownloadSheetsModel::confirm() {
    // request_ is needed as well as the store, so a click after the request has gone starts
    // nothing. The returned task is dropped, and QCoro lets the coroutine run on.
    if (store_ && request_) removeDownloadRun(store_);
}

void RemoveDownloadSheetsModel::cancel() {
    if (store_) store_->dismissRemoveDownloads();
}

void RemoveDownloadSheetsModel::done() {
    if (store_) store_->dismissRemoveDownloadResult();
}

void RemoveDownloadSheetsModel::showInFinder() {
    // With nothing removed, the file manager is not called at all.
    if (!result_ || result_->report.removed.empty()) return;
    QStringList urls;
    for (const auto& removal : result_->report.removed) urls << QUrl::fromLocalFile(qtText(removal.path)).toString();
    DesktopLauncher::shared()->showItemsInFileManager(urls, {});
}

}  // namespace vantorel::LargeFiles
