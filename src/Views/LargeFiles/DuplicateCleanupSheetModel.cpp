#include "DuplicateCleanupSheetModel.h"

#include "Services/Store/KestroStore.h"
#include "Utilities/Formatting.h"
#include "Utilities/State/QtText.h"

namespace vantorel::LargeFiles {

namespace {

// Runs the confirmation to its end on its own: the sheet is gone by then.
QCoro::Task<> duplicateCleanupRun(QPointer<KestroStore> store, KeeperMap keepers) {
    if (store) co_await store->confirmDuplicateCleanup(std::move(keepers));
}

}  // namespace

DuplicateCleanupSheetModel::DuplicateCleanupSheetModel(QObject* parent) : QObject(parent) {}

void DuplicateCleanupSheetModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    store_ = store;
    if (store_)
        connections_.push_back(
            connect(store_, &KestroStore::pendingDuplicateCleanupChanged, this, [this] { follow(); }));
    follow();
}

void DuplicateCleanupSheetModel::follow() {
    show(store_ ? store_->pendingDuplicateCleanup() : std::nullopt);
}

void DuplicateCleanupSheetModel::show(std::optional<DuplicateCleanupRequest> request) {
    // The same request published again keeps the user's taps.
    const bool same = request && request_ && request->id() == request_->id();
    request_ = std::move(request);
    if (!same) keepers_ = request_ ? suggestedKeepers(*request_) : KeeperMap{};
    emit changed();
}

QVariantList DuplicateCleanupSheetModel::sets() const {
    QVariantList list;
    if (!request_) return list;
    for (const auto& set : request_->sets) {
        const auto keeper = keeperID(set, keepers_);
        QVariantList copies;
        for (const auto& copy : set.copies) {
            const bool isKeeper = copy.id == keeper;
            copies.push_back(QVariantMap{
                {QStringLiteral("id"), qtText(copy.id)},
                {QStringLiteral("folderPath"), qtText(copy.path.parent_path().string())},
                {QStringLiteral("isKeeper"), isKeeper},
                {QStringLiteral("syncsWithICloud"), copy.syncsWithICloud},
                {QStringLiteral("accessibleName"), qtText(extraCopyAccessibilityLabel(copy))},
                {QStringLiteral("accessibleValue"), qtText(extraCopyAccessibilityValue(isKeeper))},
            });
        }
        list.push_back(QVariantMap{
            {QStringLiteral("id"), qtText(set.id)},
            {QStringLiteral("title"), qtText(extraCopySetTitle(set))},
            {QStringLiteral("eachSize"), qtText(extraCopySetEachSize(set))},
            {QStringLiteral("copies"), copies},
        });
    }
    return list;
}

QString DuplicateCleanupSheetModel::iCloudWarning() const {
    if (!request_) return {};
    const auto warning = extraCopiesICloudWarning(*request_, keepers_);
    return warning ? qtText(*warning) : QString();
}

QString DuplicateCleanupSheetModel::footerLine() const {
    if (!request_) return {};
    return qtText(extraCopiesFooterLine(static_cast<int>(request_->sets.size()), extraCopyBytes(*request_, keepers_)));
}

QString DuplicateCleanupSheetModel::confirmTitle() const {
    return qtText(
        formatLocalized("Move %lld to Trash", {static_cast<long long>(request_ ? extraCopyCount(*request_) : 0)}));
}

void DuplicateCleanupSheetModel::chooseKeeper(const QString& setID, const QString& copyID) {
    if (!request_) return;
    const auto id = setID.toStdString();
    for (const auto& set : request_->sets)
        if (set.id == id && LargeFiles::chooseKeeper(keepers_, set, copyID.toStdString())) emit changed();
}

void DuplicateCleanupSheetModel::confirm() {
    // The store does nothing when its request is no longer pending.
    if (store_ && request_) duplicateCleanupRun(store_, keepers_);
}

void DuplicateCleanupSheetModel::cancel() {
    if (store_) store_->dismissDuplicateCleanup();
}

}  // namespace vantorel::LargeFiles
