/*
 * Serves a flat vector of row records to Qt views and turns each new vector into the model signals
 * that describe the difference. The records hold only state, so `data` answers state roles from
 * them and passes text and icon roles to the text source. `apply` chooses between updates in
 * place, removals with insertions, and a reset. Rows are matched by key through a sorted hash
 * index, which describes `rows_` only after `reindex` has run, so code that moves rows must end
 * with it.
 */
#include "DevToolsListModel.h"

#include "Services/Store/RowListModel.h"

namespace vantorel::DevTools {

namespace {

// The strings `KindRole` hands to delegates. They are not always the enumerator's name:
// `artifactRow` gives "artifact" and `bottomSpacer` gives "spacer". A value outside the enum gives
// a null string.
QString devKindName(DevToolsListModel::Kind kind) {
    using Kind = DevToolsListModel::Kind;
    switch (kind) {
    case Kind::sectionHeader:
        return QStringLiteral("header");
    case Kind::tool:
        return QStringLiteral("tool");
    case Kind::simulator:
        return QStringLiteral("simulator");
    case Kind::runningSimulator:
        return QStringLiteral("runningSimulator");
    case Kind::runtime:
        return QStringLiteral("runtime");
    case Kind::projectCard:
        return QStringLiteral("projectCard");
    case Kind::artifactRow:
        return QStringLiteral("artifact");
    case Kind::placeholderCard:
        return QStringLiteral("placeholder");
    case Kind::bottomSpacer:
        return QStringLiteral("spacer");
    }
    return {};
}

}  // namespace

DevToolsListModel::DevToolsListModel(QObject* parent) : QAbstractListModel(parent) {}

// A flat list has no children, so a valid parent counts zero rows; only the root has any.
int DevToolsListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant DevToolsListModel::data(const QModelIndex& index, int role) const {
    // Rejects an invalid index, one of another model, a row past the end and an index with a
    // parent, so the vector access below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Row& row = rows_[index.row()];
    switch (static_cast<Role>(role)) {
    case TitleRole:
    case ExplanationRole:
    case FormattedSizeRole:
    case SafetyLevelRole:
    case DetailCaptionRole:
    case SummaryRole:
    case SearchStatusRole:
    case IconSourceRole:
    case IconLabelRole:
        // Texts are not kept in the record. Without a text source these roles give an invalid
        // QVariant, while the roles below still work.
        return textSource_ ? textSource_(row, static_cast<Role>(role)) : QVariant();
    case KeyRole:
        return QString::fromStdString(row.key);
    case KindRole:
        return devKindName(row.kind);
    case IsSelectedRole:
        return row.isSelected;
    case SelectStateRole:
        return row.selectState;
    case IsFromLastScanRole:
        return row.isFromLastScan;
    case IsMetadataPendingRole:
        return row.isMetadataPending;
    case ReinstallBadgeRole:
        return row.reinstallBadge;
    case ShowsUncommittedChangesRole:
        return row.showsUncommittedChanges;
    case IsUserOverrideRole:
        return row.isUserOverride;
    case CanResetRole:
        return row.canReset;
    case IsEnabledRole:
        return row.isEnabled;
    case IsExpandedRole:
        return row.isExpanded;
    case TopMarginRole:
        return row.topMargin;
    case PlaceholderWidthRole:
        return row.placeholderWidth;
    case ShowsPermanentNoticeRole:
        return row.showsPermanentNotice;
    case NameRole:
        return QString::fromStdString(row.id);
    case SelectsBulkRole:
        return row.allowsBulkSelection;
    case IsLastInCardRole:
        return row.isLastInCard;
    }
    // Reached by roles the switch does not list, such as Qt::DisplayRole.
    return {};
}

// Delegates bind to these strings, and two differ from their enumerator: `NameRole` is read as
// "findingID" and `SelectsBulkRole` as "allowsBulkSelection".
QHash<int, QByteArray> DevToolsListModel::roleNames() const {
    return {
        {KeyRole, "rowKey"},
        {KindRole, "kind"},
        {TitleRole, "title"},
        {ExplanationRole, "explanation"},
        {FormattedSizeRole, "formattedSize"},
        {SafetyLevelRole, "safetyLevel"},
        {IsSelectedRole, "isSelected"},
        {SelectStateRole, "selectState"},
        {IsFromLastScanRole, "isFromLastScan"},
        {IsMetadataPendingRole, "isMetadataPending"},
        {DetailCaptionRole, "detailCaption"},
        {ReinstallBadgeRole, "reinstallBadge"},
        {ShowsUncommittedChangesRole, "showsUncommittedChanges"},
        {IsUserOverrideRole, "isUserOverride"},
        {CanResetRole, "canReset"},
        {IsEnabledRole, "isEnabled"},
        {IsExpandedRole, "isExpanded"},
        {SummaryRole, "summary"},
        {TopMarginRole, "topMargin"},
        {PlaceholderWidthRole, "placeholderWidth"},
        {ShowsPermanentNoticeRole, "showsPermanentNotice"},
        {SearchStatusRole, "searchStatus"},
        {IconSourceRole, "iconSource"},
        {IconLabelRole, "iconLabel"},
        {NameRole, "findingID"},
        {SelectsBulkRole, "allowsBulkSelection"},
        {IsLastInCardRole, "isLastInCard"},
    };
}

int DevToolsListModel::rowOf(const std::string& key) const {
    const auto hash = std::hash<std::string_view>{}(key);
    // Entries sort by hash, then row, and no row is below 0, so the search lands on the first
    // entry with this hash. Different keys may share a hash, hence the walk that compares the keys
    // themselves.
    auto it = std::ranges::lower_bound(rowByKey_, std::pair(hash, 0));
    for (; it != rowByKey_.end() && it->first == hash; ++it)
        if (rows_[it->second].key == key) return it->second;
    return -1;
}

void DevToolsListModel::apply(std::vector<Row> rows, Change change) {
    if (change != Change::reordered) {
        // Two empty lists count as the same order too, so nothing is signalled for them.
        const bool sameOrder =
            rows.size() == rows_.size() && std::equal(rows.begin(), rows.end(), rows_.begin(),
                                                      [](const Row& a, const Row& b) { return a.key == b.key; });
        // When this gives false it has moved nothing out of `rows`, so the reset below can still
        // use them whole.
        const bool applied = sameOrder || applyAsRemovalsAndInsertions(rows, change);
        if (sameOrder)
            for (std::size_t k = 0; k < rows.size(); ++k)
                updateRow(static_cast<int>(k), std::move(rows[k]), change == Change::sameFindings);
        // One signal over every row: the texts of all are made again when drawn.
        if (applied && change == Change::findingsPublished && !rows_.empty())
            emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
        if (applied) return;
    }
    beginResetModel();
    // Must stand between the begin and end calls, with the index rebuilt before views are told to
    // read again.
    rows_ = std::move(rows);
    reindex();
    endResetModel();
}

void DevToolsListModel::applyReordered(const std::function<std::vector<Row>(std::vector<Row> shown)>& reordered) {
    beginResetModel();
    // `rows_` is moved out while the callback runs, so the callback must work from its argument
    // and not read this model's rows.
    rows_ = reordered(std::move(rows_));
    reindex();
    endResetModel();
}

// Rows that leave are removed and rows that arrive are inserted where they
// stand, as long as the rows that stay keep their order; a re-sort is not
// expressed that way and resets instead.
bool DevToolsListModel::applyAsRemovalsAndInsertions(std::vector<Row>& rows, Change change) {
    // Which old rows stay and which new rows were there before, through the
    // index of the old rows: no set of keys is made.
    std::vector<char> oldStays(rows_.size(), 0);
    // Example: shown A B C, new A X C. A and C stay, so B is removed and X is inserted at 1. With
    // new C A instead, the check below meets C where A is due and gives false.
    std::vector<char> newWasThere(rows.size(), 0);
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (const int at = rowOf(rows[k].key); at >= 0) {
            oldStays[at] = 1;
            newWasThere[k] = 1;
        }
    std::vector<int> staying;
    for (int k = 0; k < static_cast<int>(rows_.size()); ++k)
        if (oldStays[k]) staying.push_back(k);
    std::size_t next = 0;
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (newWasThere[k]) {
            // Both lists must meet the staying rows in the same sequence. A key that comes twice
            // in the new rows fails here as well, since its old row is listed once.
            if (next >= staying.size() || rows_[staying[next]].key != rows[k].key) return false;
            ++next;
        }
    if (next != staying.size()) return false;

    forEachLeftOutRun(oldStays, [&](int first, int last) {
        // `first` and `last` are used as positions in `rows_` as it stands now, so each run must
        // already account for the rows erased before it.
        beginRemoveRows({}, first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        endRemoveRows();
    });
    const int count = static_cast<int>(rows.size());
    // At each step the first `k` rows are already the new ones, so a staying row is found at
    // exactly `k` and an arriving run goes in there.
    for (int k = 0; k < count; ++k) {
        if (newWasThere[k]) {
            updateRow(k, std::move(rows[k]), change == Change::sameFindings);
            continue;
        }
        int last = k;
        while (last + 1 < count && !newWasThere[last + 1]) ++last;
        beginInsertRows({}, k, last);
        rows_.insert(rows_.begin() + k, std::make_move_iterator(rows.begin() + k),
                     std::make_move_iterator(rows.begin() + last + 1));
        endInsertRows();
        k = last;
    }
    reindex();
    return true;
}

void DevToolsListModel::updateRow(int k, Row row, bool notify) {
    // Compared before the move below overwrites the old record.
    const bool changed = notify && !row.sameContent(rows_[k]);
    rows_[k] = std::move(row);
    if (changed) emit dataChanged(index(k), index(k));
}

void DevToolsListModel::redrawRow(int k) {
    // Signals even though the record is the same, which `updateRow` would not. A row out of range,
    // such as the -1 of `rowOf`, is ignored.
    if (k >= 0 && k < static_cast<int>(rows_.size())) emit dataChanged(index(k), index(k));
}

void DevToolsListModel::insertRowsAt(int at, std::vector<Row> rows) {
    // `at` may equal the row count, which appends.
    if (rows.empty() || at < 0 || at > static_cast<int>(rows_.size())) return;
    const int count = static_cast<int>(rows.size());
    beginInsertRows({}, at, at + count - 1);
    rows_.insert(rows_.begin() + at, std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    // Done before `endInsertRows`, so whoever answers that signal already finds rows by key at
    // their new positions.
    reindex();
    endInsertRows();
}

void DevToolsListModel::removeRowsAt(int first, int count) {
    // A range that reaches past the end is ignored whole, not cut short.
    if (count <= 0 || first < 0 || first + count > static_cast<int>(rows_.size())) return;
    beginRemoveRows({}, first, first + count - 1);
    rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
    reindex();
    endRemoveRows();
}

void DevToolsListModel::reindex() {
    rowByKey_.clear();
    rowByKey_.reserve(rows_.size());
    for (int k = 0; k < static_cast<int>(rows_.size()); ++k)
        rowByKey_.emplace_back(std::hash<std::string_view>{}(rows_[k].key), k);
    // Rows with the same hash end up in ascending row order, so for a repeated key `rowOf` gives
    // the first row.
    std::ranges::sort(rowByKey_);
}

}  // namespace vantorel::DevTools
