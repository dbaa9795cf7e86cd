/*
 * Turns the store's rows into values for Qt views: each `field` maps a role to one QVariant, and a
 * role it does not list gives an empty one. LargeFileListModel does more, because the store's list
 * has already changed when `follow` is called. It announces the change in steps, and between them
 * rowCount and shownRow answer for the rows as announced so far, not for the final list. Outside
 * an announcement of arrivals, count_ is the number of rows the views have been told of, which is
 * why it is kept apart from the list's own size.
 */
#include "Services/Store/ListRows.h"

#include <QMetaEnum>
#include <algorithm>
#include <QString>

namespace vantorel {
namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}
QString text(const std::filesystem::path& value) {
    return QString::fromStdString(value.string());
}

// The explicit qint64 gives the QVariant one fixed type; int64_t can be a different built-in type
// of the same width.
QVariant bytes(int64_t value) {
    return QVariant::fromValue<qint64>(value);
}

// Passes the length along because a string_view need not end in a null character.
QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

QString levelText(const SafetyInfo& info) {
    return text(rawValue(info.level));
}

}  // namespace

// Each rowID specialization returns the same id that the matching model shows under RowIdRole; the
// two have to stay alike.
template <>
std::string rowID(const CacheItem& row) {
    return row.id();
}
template <>
std::string rowID(const DevTool& row) {
    return row.id;
}
template <>
std::string rowID(const SimulatorDevice& row) {
    return row.id;
}
template <>
std::string rowID(const SimulatorRuntime& row) {
    return row.id;
}
template <>
std::string rowID(const ProjectGroup& row) {
    return row.id();
}
template <>
std::string rowID(const LargeFile& row) {
    return row.id;
}
template <>
std::string rowID(const InstalledApp& row) {
    return row.id();
}
template <>
std::string rowID(const UninstallItem& row) {
    return row.id();
}

QVariant CacheItemListModel::field(const CacheItem& row, int role) const {
    switch (role) {
    case RowIdRole:
        return text(row.id());
    case TitleRole:
        return text(row.appName);
    case SizeBytesRole:
        return bytes(row.sizeBytes());
    case PathRole:
        return text(row.path());
    case SafetyLevelRole:
        return levelText(row.safetyInfo);
    case LocationCountRole:
        return static_cast<int>(row.locations().size());
    }
    return {};
}

QVariant DevToolListModel::field(const DevTool& row, int role) const {
    switch (role) {
    case RowIdRole:
        return text(row.id);
    case TitleRole:
        return text(row.toolName);
    case SizeBytesRole:
        return bytes(row.sizeBytes);
    case IsDetectedRole:
        return row.isDetected;
    case SafetyLevelRole:
        return levelText(row.safetyInfo);
    }
    return {};
}

QVariant SimulatorDeviceListModel::field(const SimulatorDevice& row, int role) const {
    switch (role) {
    case RowIdRole:
        return text(row.id);
    case TitleRole:
        return text(row.deviceName);
    case SizeBytesRole:
        // An unmeasured device gives 0 here, so a view needs IsMeasuredRole to tell it from one
        // that measured 0 bytes.
        return bytes(row.sizeOnDisk.value_or(0));
    case RuntimeVersionRole:
        return text(row.runtimeVersion);
    case IsMeasuredRole:
        return row.sizeOnDisk.has_value();
    }
    return {};
}

QVariant SimulatorRuntimeListModel::field(const SimulatorRuntime& row, int role) const {
    switch (role) {
    case RowIdRole:
        return text(row.id);
    case TitleRole:
        return text(row.platformName + " " + row.version);
    case SizeBytesRole:
        return bytes(row.sizeBytes);
    case BuildRole:
        return text(row.build);
    }
    return {};
}

QVariant ProjectGroupListModel::field(const ProjectGroup& row, int role) const {
    switch (role) {
    case RowIdRole:
        return text(row.id());
    case TitleRole:
        return text(row.displayName);
    case SizeBytesRole:
        return bytes(row.totalBytes());
    case ArtifactCountRole:
        return static_cast<int>(row.artifacts.size());
    }
    return {};
}

LargeFileListModel::LargeFileListModel(const LargeFileRows& rows, QObject* parent)
    : StoreListModel(parent), rows_(rows), count_(rows.size()) {}

// A valid parent has no children, as the list is flat. While arrivals are announced the splice
// knows how many rows are showing; during removals count_ itself goes down run by run.
int LargeFileListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    if (splice_.isAnnouncing()) return static_cast<int>(splice_.shownCount());
    return static_cast<int>(count_);
}

// Finds the row a view means by `at` in the middle of a change. Say rows 2, 3 and 7 of ten leave
// and all three are already out: `at` 2 has two removed rows above it, so `before` is 4 in the old
// list, and the row is read at 4 - 2 = 2 in the new one.
const LargeFile* LargeFileListModel::shownRow(std::size_t at) const {
    if (splice_.isAnnouncing()) return &rows_[splice_.rowAt(at)];
    if (!leaving_) return &rows_[at];
    // The rows taken out so far are the last of `removed`; the row shown at
    // `at` stood below those of them for which `place - k <= at`.
    const auto& removed = *removed_;
    // Binary search over the rows already out. Each place less the number of taken-out rows before
    // it never decreases, so the search ends at the count of those that stood above `at`.
    std::size_t low = removedFrom_;
    std::size_t high = removed.size();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (removed[middle] - (middle - removedFrom_) <= at)
            low = middle + 1;
        else
            high = middle;
    }
    const std::size_t before = at + (low - removedFrom_);
    // A row that stays is read from the list now, one still leaving from the
    // list it leaves while that one is still there.
    const auto found = std::lower_bound(removed.begin(), removed.end(), before);
    if (found == removed.end() || *found != before)
        return &rows_[before - static_cast<std::size_t>(found - removed.begin())];
    // A row still leaving can be read only from a separate old list. After a change in place that
    // list is rows_ itself and the row is gone, so the caller gets null and data() an empty value.
    return leaving_ != &rows_ && before < leaving_->size() ? &(*leaving_)[before] : nullptr;
}

QVariant LargeFileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const auto* row = shownRow(static_cast<std::size_t>(index.row()));
    if (!row) return {};
    return field(*row, role == Qt::DisplayRole ? TitleRole : role);
}

// Splits the change into places removed from the old list and places inserted in the new one. With
// three rows before, `previous` {0, 2} means row 1 left, and {0, 1, 2, -1} means row 3 arrived.
void LargeFileListModel::follow(const LargeFileRows& before, std::size_t beforeCount, std::span<const int> previous,
                                std::span<const std::size_t> changed) {
    std::vector<std::size_t> removed;
    std::vector<std::size_t> inserted;
    bool known = previous.size() == rows_.size() && beforeCount == count_;
    if (known) {
        std::vector<char> stays(beforeCount, 0);
        int last = -1;
        for (std::size_t row = 0; known && row < previous.size(); ++row) {
            const int at = previous[row];
            if (at < 0) {
                inserted.push_back(row);
                continue;
            }
            // Old places have to rise strictly. A reordering such as {1, 0}, a repeated place or
            // one past the old end cannot be told as removals and arrivals, so the model resets.
            known = at > last && static_cast<std::size_t>(at) < beforeCount;
            last = at;
            if (known) stays[static_cast<std::size_t>(at)] = 1;
        }
        for (std::size_t row = 0; known && row < beforeCount; ++row)
            if (!stays[row]) removed.push_back(row);
    }
    if (known)
        announce(before, removed, inserted, changed);
    else
        reset();
}

void LargeFileListModel::follow(const LargeFileRows& before, std::size_t beforeCount, const RowChanges& change,
                                std::span<const std::size_t> changed) {
    // The described change is used only when it fits both lengths and the views have been told of
    // exactly `beforeCount` rows; otherwise the row numbers would not match theirs.
    if (beforeCount == count_ && change.fits(beforeCount, rows_.size()))
        announce(before, change.removed, change.inserted, changed);
    else
        reset();
}

void LargeFileListModel::reset() {
    const std::size_t countBefore = count_;
    beginResetModel();
    // Set between begin and end, so that views see the old count before the reset and the new one
    // after it.
    count_ = rows_.size();
    endResetModel();
    if (count_ != countBefore) emit countChanged();
}

void LargeFileListModel::announce(const LargeFileRows& before, const std::vector<std::size_t>& removed,
                                  const std::vector<std::size_t>& inserted, std::span<const std::size_t> changed) {
    // Rows that leave and rows that arrive in one change are not told apart
    // run by run: the views start again from the new list.
    if (!removed.empty() && !inserted.empty()) return reset();
    const std::size_t countBefore = count_;
    // At most one of the two branches runs, because a mixed change has already gone to reset().
    if (!removed.empty()) removeRuns(before, removed);
    if (!inserted.empty())
        splice_.announce(
            inserted, count_, [&](int first, int last) { beginInsertRows({}, first, last); }, [&] { endInsertRows(); });
    // Has to precede the loop: `changed` holds places in the new list, and index() gives an
    // invalid index for a row beyond rowCount().
    count_ = rows_.size();
    for (const auto row : changed) {
        if (row >= count_) continue;
        const auto at = index(static_cast<int>(row));
        emit dataChanged(at, at);
    }
    if (count_ != countBefore) emit countChanged();
}

// Announces the leaving rows in runs of neighbours, last run first, so that the places of runs
// still to come stay valid. For 2, 3 and 7 it announces 7 to 7, then 2 to 3. `before` and
// `removed` are only borrowed, so the pointers to them are cleared at the end.
void LargeFileListModel::removeRuns(const LargeFileRows& before, const std::vector<std::size_t>& removed) {
    leaving_ = &before;
    removed_ = &removed;
    removedFrom_ = removed.size();
    for (std::size_t end = removed.size(); end > 0;) {
        std::size_t first = end - 1;
        while (first > 0 && removed[first - 1] + 1 == removed[first]) --first;
        beginRemoveRows({}, static_cast<int>(removed[first]), static_cast<int>(removed[end - 1]));
        // removedFrom_ and count_ move together between begin and end: views asking during
        // beginRemoveRows still see the run, those asking during endRemoveRows no longer do.
        removedFrom_ = first;
        count_ -= end - first;
        endRemoveRows();
        end = first;
    }
    leaving_ = nullptr;
    removed_ = nullptr;
}

QVariant LargeFileListModel::field(const LargeFile& row, int role) const {
    switch (role) {
    case RowIdRole:
        return text(row.id);
    case TitleRole:
        // An override that is set wins over the file name.
        return row.displayNameOverride ? text(*row.displayNameOverride) : text(row.path.filename());
    case SizeBytesRole:
        return bytes(row.sizeBytes);
    case CategoryRole:
        return text(rawValue(row.category));
    case LocationRole:
        return text(row.locationLabel);
    }
    return {};
}

QVariant InstalledAppListModel::field(const InstalledApp& row, int role) const {
    switch (role) {
    case RowIdRole:
        return text(row.id());
    case TitleRole:
        return text(row.name);
    case SizeBytesRole:
        return bytes(row.bundleSizeBytes);
    case IsRunningRole:
        return row.isRunning;
    }
    return {};
}

QVariant UninstallItemListModel::field(const UninstallItem& row, int role) const {
    switch (role) {
    case RowIdRole:
        return text(row.id());
    case TitleRole:
        return text(row.path.filename());
    case SizeBytesRole:
        return bytes(row.sizeBytes);
    case SafetyLevelRole:
        return levelText(row.safetyInfo);
    }
    return {};
}

// Builds the names from the concrete model's own Role enum, so a role added there gets its name
// without a change here. A model lacking that enum ends the program.
QHash<int, QByteArray> StoreListModel::roleNames() const {
    const QMetaObject* meta = metaObject();
    const int at = meta->indexOfEnumerator("Role");
    if (at < 0) qFatal("%s has no Role enum to name its roles", meta->className());
    const QMetaEnum roles = meta->enumerator(at);
    QHash<int, QByteArray> names;
    for (int i = 0; i < roles.keyCount(); ++i) {
        QByteArray name = roles.key(i);
        // sizeof counts the closing null, hence the - 1: four characters go, and with the first
        // letter lowered SizeBytesRole becomes "sizeBytes".
        name.chop(int(sizeof("Role")) - 1);
        if (name[0] >= 'A' && name[0] <= 'Z') name[0] = static_cast<char>(name[0] - 'A' + 'a');
        names.insert(roles.value(i), name);
    }
    return names;
}

}  // namespace vantorel
