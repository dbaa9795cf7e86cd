/*
 * Backs the sheet where the user confirms which leftovers move to the Trash, for two types of
 * plan. `kind_` decides which of the two copies, `orphans_` or `removed_`, the getters read. A
 * change signal of the store leads to takePlan(), which copies the published plan; toggleItem()
 * edits only that copy, and confirm() sends it back in an asynchronous flow. Without a store,
 * show() supplies the plan and the confirm signals carry the result.
 */
#include "LeftoverSheetModel.h"

#include <QVariantMap>

#include "Services/Cleaning/RemovalSizeLine.h"
#include "Services/Store/ScanFlows.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel::Uninstaller {

namespace {

QString leftoverSheetText(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

LeftoverSheetModel::LeftoverSheetModel(QObject* parent) : QObject(parent) {}

void LeftoverSheetModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    // Cut before the switch, or the model would go on hearing the old store. On a connection never
    // made this does nothing.
    disconnect(connection_);
    store_ = store;
    if (store_) {
        if (kind_ == Kind::Orphans)
            connection_ = connect(store_, &KestroStore::orphanCleanupPlanChanged, this, [this] { takePlan(); });
        else
            connection_ = connect(store_, &KestroStore::removedAppLeftoverPlanChanged, this, [this] { takePlan(); });
    }
    emit storeChanged();
    // Also run for a null store, which clears the copy of the current kind.
    takePlan();
}

void LeftoverSheetModel::setKind(Kind kind) {
    if (kind_ == kind) return;
    kind_ = kind;
    // Follows the other plan of the store from now on.
    auto* store = store_.data();
    // setStore() ignores a store it already has, so the detour through null is what reconnects to
    // the other signal. It also clears the new kind's copy, so the plan is then taken afresh even
    // under an id seen before.
    setStore(nullptr);
    setStore(store);
    emit storeChanged();
}

void LeftoverSheetModel::takePlan() {
    // The user's ticks live in the copy until the plan itself changes.
    if (kind_ == Kind::Orphans) {
        const auto& published = store_ ? store_->orphanCleanupPlan() : std::optional<OrphanCleanupPlan>();
        // An absent plan does not match here and goes on to show(), which empties the copy and so
        // turns `hasPlan` false.
        if (published && orphans_ && published->id() == orphans_->id()) return;
        show(published);
    } else {
        const auto& published = store_ ? store_->removedAppLeftoverPlan() : std::optional<RemovedAppLeftoverPlan>();
        if (published && removed_ && published->id() == removed_->id()) return;
        show(published);
    }
}

// Leaves `kind_` alone: a plan of the other kind is stored, but the getters do not show it.
void LeftoverSheetModel::show(std::optional<OrphanCleanupPlan> plan) {
    orphans_ = std::move(plan);
    emit planChanged();
}

void LeftoverSheetModel::show(std::optional<RemovedAppLeftoverPlan> plan) {
    removed_ = std::move(plan);
    emit planChanged();
}

bool LeftoverSheetModel::hasPlan() const {
    return shownItems() != nullptr;
}

// Null means there is no plan, which is not the same as a plan with an empty list.
const std::vector<UninstallItem>* LeftoverSheetModel::shownItems() const {
    if (kind_ == Kind::Orphans) return orphans_ ? &orphans_->items : nullptr;
    return removed_ ? &removed_->items : nullptr;
}

QString LeftoverSheetModel::title() const {
    if (kind_ == Kind::Orphans) return leftoverSheetText(localized("Remove leftovers from removed apps?"));
    // This title needs the app's name, so it is empty without a plan; the orphans' title is fixed
    // text.
    return removed_ ? leftoverSheetText(formatLocalized("%@ left files behind", {removed_->app.name})) : QString();
}

QString LeftoverSheetModel::intro() const {
    if (kind_ == Kind::Orphans)
        return leftoverSheetText(
            localized("These folders belong to apps you no longer have installed. This is app data, not a "
                      "rebuildable cache, so it will not come back on its own. Everything moves to the Trash, so "
                      "you can put it back until you empty it."));
    if (!removed_) return {};
    return leftoverSheetText(
        formatLocalized("%@ was removed, but these files are still on your Mac. Anything you "
                        "keep ticked moves to the Trash, so you can put it back until you "
                        "empty it.",
                        {removed_->app.name}));
}

QString LeftoverSheetModel::trashedBundlePath() const {
    if (kind_ != Kind::RemovedApp || !removed_ || !removed_->trashedBundleURL) return {};
    return leftoverSheetText(removed_->trashedBundleURL->string());
}

// Rows follow the order of the plan's items, so a row's number is the index toggleItem() expects.
QVariantList LeftoverSheetModel::items() const {
    QVariantList rows;
    const auto* items = shownItems();
    if (!items) return rows;
    for (const auto& item : *items) {
        rows.push_back(QVariantMap{
            {QStringLiteral("title"), leftoverSheetText(localized(item.safetyInfo.headline.str()))},
            {QStringLiteral("location"), leftoverSheetText(displayDirectoryPath(item.path))},
            {QStringLiteral("symbol"), leftoverSheetText(std::string(symbolName(item.category)))},
            {QStringLiteral("sizeText"), leftoverSheetText(formatBytes(item.sizeBytes))},
            {QStringLiteral("evidenceNote"),
             kind_ == Kind::Orphans ? leftoverSheetText(rowNote(item.matchReason)) : QString()},
            {QStringLiteral("isSelected"), item.isSelected},
        });
    }
    return rows;
}

QString LeftoverSheetModel::sizeLine() const {
    int64_t bytes = 0;
    if (kind_ == Kind::Orphans && orphans_) bytes = orphans_->totalSelectedBytes();
    if (kind_ == Kind::RemovedApp && removed_) bytes = removed_->totalSelectedBytes();
    // Everything here goes to the Trash; nothing is removed for good.
    return leftoverSheetText(RemovalSizeLine::text(bytes, std::nullopt));
}

QString LeftoverSheetModel::cancelTitle() const {
    return leftoverSheetText(localized(kind_ == Kind::Orphans ? "Cancel" : "Keep Files"));
}

QString LeftoverSheetModel::confirmTitle() const {
    return leftoverSheetText(formatLocalized("Move %lld to Trash", {static_cast<long long>(selectedCount())}));
}

// Counts 0 without a plan; confirm() relies on that.
int LeftoverSheetModel::selectedCount() const {
    if (kind_ == Kind::Orphans) return orphans_ ? orphans_->totalSelectedItems() : 0;
    return removed_ ? removed_->totalSelectedItems() : 0;
}

void LeftoverSheetModel::toggleItem(int item) {
    // Looked up again here because shownItems() only gives read access.
    auto* items =
        kind_ == Kind::Orphans ? (orphans_ ? &orphans_->items : nullptr) : (removed_ ? &removed_->items : nullptr);
    if (!items || item < 0 || item >= static_cast<int>(items->size())) return;
    auto& chosen = (*items)[static_cast<std::size_t>(item)];
    chosen.isSelected = !chosen.isSelected;
    // The plan keeps its id, but the size line, count and confirm title depend on the ticks and
    // must be read again.
    emit planChanged();
}

// Only tells the store; the local copy stays until the store's change signal brings takePlan()
// round.
void LeftoverSheetModel::cancel() {
    if (!store_) return;
    if (kind_ == Kind::Orphans)
        store_->cancelOrphanCleanup();
    else
        store_->cancelRemovedAppLeftovers();
}

void LeftoverSheetModel::confirm() {
    // Also covers a missing plan, so the dereferences below are valid only behind this check.
    if (selectedCount() == 0) return;
    // Turns null if the store is destroyed, be it by a slot of the signal below or before the flow
    // runs; both places test it.
    QPointer<KestroStore> store(store_);
    if (kind_ == Kind::Orphans) {
        // A copy, since a slot of the signal may replace or clear the member while the plan is
        // still needed.
        auto handed = *orphans_;
        emit orphansConfirmed(handed);
        if (!store) return;
        // Captures the guard and the plan but not `this`, so the flow does not depend on the sheet
        // model staying alive.
        startFlow([store, handed = std::move(handed)](RunningFlow&) -> QCoro::Task<> {
            if (store) co_await store->confirmOrphanCleanup(handed);
        });
    } else {
        auto handed = *removed_;
        emit removedAppConfirmed(handed);
        if (!store) return;
        startFlow([store, handed = std::move(handed)](RunningFlow&) -> QCoro::Task<> {
            if (store) co_await store->confirmRemovedAppLeftovers(handed);
        });
    }
}

}  // namespace vantorel::Uninstaller
