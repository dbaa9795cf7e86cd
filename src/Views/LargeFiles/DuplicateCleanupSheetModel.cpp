/*
 * Mirrors the store's pending cleanup request for a sheet, and keeps the chosen keepers, the
 * totals and the list in step with it. A change in the store runs `follow` and then `show`, which
 * rebuilds the derived state. A tap runs `chooseKeeper`, which adjusts that state in place.
 * `confirm` passes the keepers to the store, and `cancel` asks it to dismiss the request.
 */
#include "DuplicateCleanupSheetModel.h"

#include <algorithm>

#include "Services/Store/KestroStore.h"
#include "Utilities/Formatting.h"
#include "Utilities/State/QtText.h"

namespace vantorel::LargeFiles {

namespace {

// Runs the confirmation to its end on its own: the sheet is gone by then.
QCoro::Task<> duplicateCleanupRun(QPointer<KestroStore> store, KeeperMap keepers) {
    // Both parameters are values, so the coroutine's frame holds its own keepers, whatever becomes
    // of the model.
    if (store) co_await store->confirmDuplicateCleanup(std::move(keepers));
}

}  // namespace

DuplicateCleanupSheetModel::DuplicateCleanupSheetModel(QObject* parent) : QObject(parent), setList_(this) {}

void DuplicateCleanupSheetModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    store_ = store;
    if (store_)
        connections_.push_back(
            connect(store_, &KestroStore::pendingDuplicateCleanupChanged, this, [this] { follow(); }));
    // Run at once, since the new store may already have a request pending; without a store this
    // empties the sheet.
    follow();
}

void DuplicateCleanupSheetModel::follow() {
    show(store_ ? store_->pendingDuplicateCleanup() : std::nullopt);
}

void DuplicateCleanupSheetModel::show(std::optional<DuplicateCleanupRequest> request) {
    // The same request published again keeps the user's taps.
    const bool same = request && request_ && request->id() == request_->id();
    if (same && *request == *request_) return;
    // The list points into `request_` and at `keepers_`, so it must let go before either is
    // replaced.
    setList_.present(nullptr, nullptr);
    request_ = std::move(request);
    // A request with the same id but other content keeps the taps too, while the totals and rows
    // below are rebuilt.
    if (!same) keepers_ = request_ ? suggestedKeepers(*request_) : KeeperMap{};
    totals_ = request_ ? extraCopyTotals(*request_, keepers_) : ExtraCopyTotals{};
    rowBySetID_.clear();
    if (request_)
        for (std::size_t row = 0; row < request_->sets.size(); ++row)
            rowBySetID_.emplace(request_->sets[row].id, static_cast<int>(row));
    setList_.present(request_ ? &*request_ : nullptr, &keepers_);
    emit changed();
}

QString DuplicateCleanupSheetModel::iCloudWarning() const {
    if (!request_) return {};
    const auto warning = extraCopiesICloudWarning(totals_);
    return warning ? qtText(*warning) : QString();
}

QString DuplicateCleanupSheetModel::footerLine() const {
    if (!request_) return {};
    return qtText(extraCopiesFooterLine(static_cast<int>(request_->sets.size()), totals_.bytes));
}

QString DuplicateCleanupSheetModel::confirmTitle() const {
    return qtText(
        formatLocalized("Move %lld to Trash", {static_cast<long long>(request_ ? extraCopyCount(*request_) : 0)}));
}

void DuplicateCleanupSheetModel::chooseKeeper(const QString& setID, const QString& copyID) {
    if (!request_) return;
    const auto row = rowBySetID_.find(setID.toStdString());
    if (row == rowBySetID_.end()) return;
    const auto& set = request_->sets[static_cast<std::size_t>(row->second)];
    // Taken before the choice is recorded, as the totals need both the former and the new keeper.
    const auto former = keeperID(set, keepers_);
    if (!LargeFiles::chooseKeeper(keepers_, set, copyID.toStdString())) return;
    const auto copyWithID = [&](const std::string& id) -> const LargeFile* {
        const auto copy = std::ranges::find(set.copies, id, &LargeFile::id);
        return copy == set.copies.end() ? nullptr : &*copy;
    };
    // Adjusts the totals by the two copies instead of adding up all sets again; an id not found in
    // the set is passed as null.
    moveKeeper(totals_, copyWithID(former), copyWithID(keepers_.at(set.id)));
    setList_.keeperMoved(row->second);
    emit changed();
}

void DuplicateCleanupSheetModel::confirm() {
    // The store does nothing when its request is no longer pending.
    if (store_ && request_) duplicateCleanupRun(store_, keepers_);
}

void DuplicateCleanupSheetModel::cancel() {
    if (store_) store_->dismissDuplicateCleanup();
}

}  // namespace vantorel::LargeFiles
