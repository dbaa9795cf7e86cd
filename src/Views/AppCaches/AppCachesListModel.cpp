/*
 * Serves the application-caches rows to the views and turns each new plan into the smallest change
 * it can announce. A plan with the same ids in the same order updates rows in place; otherwise
 * removals and insertions are tried, and a full reset is the last resort. The rows and the map
 * from id to row number must agree, so the map is rebuilt whenever positions change. Selection and
 * other state can be refreshed separately, without a new plan.
 */
#include "AppCachesListModel.h"

#include <unordered_set>

#include "Utilities/CacheHeadline.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Views/Kit/AdaptiveBrandIconImage.h"
#include "Utilities/State/QtText.h"

namespace vantorel::AppCaches {

namespace {

QString rowTitle(const CacheItem& item) {
    // The item must have at least one location, as `front()` on an empty list is undefined.
    const auto& first = item.locations().front();
    return qtText(CacheHeadline::localized(item.appName, first.path.filename().string(), item.bundleID()));
}

// 0 none, 1 "Can be rebuilt", 2 "Check support files".
int reinstallBadge(ReinstallSafetyStatus status) {
    switch (status) {
    case ReinstallSafetyStatus::reinstallable:
        return 1;
    case ReinstallSafetyStatus::missingLockfile:
        return 2;
    case ReinstallSafetyStatus::notApplicable:
        return 0;
    }
    return 0;
}

}  // namespace

AppCachesListModel::AppCachesListModel(QObject* parent) : QAbstractListModel(parent) {}

int AppCachesListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant AppCachesListModel::data(const QModelIndex& index, int role) const {
    // Turns away invalid indexes and indexes with a parent, so the row number below is within
    // `rows_`.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Row& row = rows_[index.row()];
    const CacheItem& item = row.item;
    switch (static_cast<Role>(role)) {
    case IdRole:
        return qtText(item.id());
    case TitleRole:
        return rowTitle(item);
    case ExplanationRole:
        return qtText(localized(item.safetyInfo.explanation.view()));
    case FormattedSizeRole:
        return qtText(formatBytes(item.sizeBytes()));
    case SafetyLevelRole:
        return qtText(std::string(rawValue(item.safetyInfo.level)));
    case IsSelectedRole:
        return row.state.isSelected;
    case IsFromLastScanRole:
        return row.entry.isFromLastScan;
    case IsMetadataPendingRole:
        return row.state.isMetadataPending;
    case DetailCaptionRole:
        return row.state.detailCaption;
    case ReinstallBadgeRole:
        return reinstallBadge(item.reinstallSafety);
    case ShowsUncommittedChangesRole:
        return item.gitStatus == GitWorktreeStatus::dirty;
    case IsUserOverrideRole:
        return row.state.isUserOverride;
    case AppNameRole:
        return qtText(item.appName);
    case BundleIDRole:
        return qtText(item.bundleID());
    case FolderNameRole:
        return qtText(item.locations().front().folderName);
    case IconSourceRole:
        // The brand icon resolves the finding itself.
        return QVariant::fromValue(item);
    }
    return {};
}

QHash<int, QByteArray> AppCachesListModel::roleNames() const {
    return {
        {IdRole, "rowID"},
        {TitleRole, "title"},
        {ExplanationRole, "explanation"},
        {FormattedSizeRole, "formattedSize"},
        {SafetyLevelRole, "safetyLevel"},
        {IsSelectedRole, "isSelected"},
        {IsFromLastScanRole, "isFromLastScan"},
        {IsMetadataPendingRole, "isMetadataPending"},
        {DetailCaptionRole, "detailCaption"},
        {ReinstallBadgeRole, "reinstallBadge"},
        {ShowsUncommittedChangesRole, "showsUncommittedChanges"},
        {IsUserOverrideRole, "isUserOverride"},
        {AppNameRole, "appName"},
        {BundleIDRole, "bundleID"},
        {FolderNameRole, "folderName"},
        {IconSourceRole, "iconSource"},
    };
}

int AppCachesListModel::rowOf(const std::string& id) const {
    const auto it = rowByID_.find(id);
    return it == rowByID_.end() ? -1 : it->second;
}

void AppCachesListModel::apply(std::vector<Row> rows) {
    // A recorded row that a live one replaces (or a live one a rescan holds
    // as recorded) stays the same row: it changes in place, never blinks out.
    const bool sameOrder = rows.size() == rows_.size() &&
                           std::equal(rows.begin(), rows.end(), rows_.begin(),
                                      [](const Row& a, const Row& b) { return a.item.id() == b.item.id(); });
    // The ids sit where they did, so `rowByID_` still holds and needs no rebuild.
    if (sameOrder) {
        for (std::size_t k = 0; k < rows.size(); ++k) updateRow(static_cast<int>(k), std::move(rows[k]));
        return;
    }
    // A refusal leaves both `rows` and `rows_` untouched, so the reset below can still take the
    // complete new rows.
    if (applyAsRemovalsAndInsertions(rows)) return;
    beginResetModel();
    rows_ = std::move(rows);
    reindex();
    endResetModel();
}

// Rows that leave are removed and rows that arrive are inserted where they
// stand, as long as the rows that stay keep their order; a re-sort is not
// expressed that way and resets instead.
bool AppCachesListModel::applyAsRemovalsAndInsertions(std::vector<Row>& rows) {
    std::unordered_map<std::string, const Row*> incoming;
    incoming.reserve(rows.size());
    for (const auto& row : rows) incoming.emplace(row.item.id(), &row);
    auto stays = [&](const Row& row) { return incoming.contains(row.item.id()); };
    std::vector<const Row*> staying;
    for (const auto& row : rows_)
        if (stays(row)) staying.push_back(&row);
    // Walks the new rows while looking for the staying ones in their old order. Old A B C against
    // new B A C matches only A, so `next` ends at 1 instead of 3 and the answer is a reset.
    std::size_t next = 0;
    for (const auto& row : rows) {
        if (next < staying.size() && staying[next]->item.id() == row.item.id()) ++next;
    }
    if (next != staying.size()) return false;

    // Goes from the end so that a removal never shifts the rows still to be looked at. Neighbours
    // leave as one range: with B and C gone from A B C D, rows 1 to 2 are removed in one step and
    // the walk goes on at A.
    for (int k = static_cast<int>(rows_.size()) - 1; k >= 0;) {
        if (stays(rows_[k])) {
            --k;
            continue;
        }
        int first = k;
        while (first > 0 && !stays(rows_[first - 1])) --first;
        // Qt needs the range announced before the rows change and closed right after, or views and
        // persistent indexes lose track of the rows.
        beginRemoveRows({}, first, k);
        rows_.erase(rows_.begin() + first, rows_.begin() + k + 1);
        endRemoveRows();
        k = first - 1;
    }
    // Only staying rows are left by now, so an id not in this set belongs to a new row. The set
    // owns copies of the ids, so moving rows about below does not affect it.
    std::unordered_set<std::string> stayingIDs;
    stayingIDs.reserve(rows_.size());
    for (const auto& row : rows_) stayingIDs.insert(row.item.id());
    // rows_[0, k) already equals rows[0, k): either the next old row stays
    // here, or a run of new rows goes in before it.
    const int count = static_cast<int>(rows.size());
    for (int k = 0; k < count; ++k) {
        if (stayingIDs.contains(rows[k].item.id())) {
            // The old row with this id already stands at `k`, because the order was checked and
            // every new row before it is in.
            updateRow(k, std::move(rows[k]));
            continue;
        }
        // Gathers neighbouring new rows into one insertion. New A X Y B over old A B inserts rows
        // 1 to 2 at `k` = 1, then the loop goes on with B at 3.
        int last = k;
        while (last + 1 < count && !stayingIDs.contains(rows[last + 1].item.id())) ++last;
        beginInsertRows({}, k, last);
        rows_.insert(rows_.begin() + k, std::make_move_iterator(rows.begin() + k),
                     std::make_move_iterator(rows.begin() + last + 1));
        endInsertRows();
        k = last;
    }
    // Left until last, since each removal or insertion shifts the numbers of the rows after it.
    reindex();
    return true;
}

void AppCachesListModel::updateRow(int k, Row row) {
    // Has to be worked out before the move below overwrites the old row.
    const bool changed = !(row.item == rows_[k].item) || row.entry != rows_[k].entry || row.state != rows_[k].state;
    rows_[k] = std::move(row);
    // Names no roles, which tells the views that any of them may have changed.
    if (changed) emit dataChanged(index(k), index(k));
}

void AppCachesListModel::refreshStates(const StateOf& stateOf, const std::set<std::string>* ids) {
    auto refreshRow = [&](int row) {
        // `stateOf` is given the row with its old state still in place; an equal result sends no
        // signal.
        auto state = stateOf(rows_[row]);
        if (state == rows_[row].state) return;
        rows_[row].state = std::move(state);
        emit dataChanged(index(row), index(row));
    };
    if (!ids) {
        for (int row = 0; row < static_cast<int>(rows_.size()); ++row) refreshRow(row);
        return;
    }
    // Looks rows up by id instead of walking the whole list; an id without a row gives -1 and is
    // skipped.
    for (const auto& id : *ids)
        if (const int row = rowOf(id); row >= 0) refreshRow(row);
}

void AppCachesListModel::reindex() {
    rowByID_.clear();
    rowByID_.reserve(rows_.size());
    // `emplace` does not overwrite, so if an id occurred twice its first row would be the one
    // found.
    for (int k = 0; k < static_cast<int>(rows_.size()); ++k) rowByID_.emplace(rows_[k].item.id(), k);
}

}  // namespace vantorel::AppCaches
