#include "Services/Store/ListRows.h"

#include <QMetaEnum>
#include <QString>

namespace vantorel {
namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}
QString text(const std::filesystem::path& value) {
    return QString::fromStdString(value.string());
}

QVariant bytes(int64_t value) {
    return QVariant::fromValue<qint64>(value);
}

QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

QString levelText(const SafetyInfo& info) {
    return text(rawValue(info.level));
}

}  // namespace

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

void LargeFileListModel::showList(const std::vector<LargeFile>& rows) {
    const auto& shown = this->rows();
    const auto same = [](const LargeFile& a, const LargeFile& b) { return a.isSameText(b) || a == b; };
    // The shorter list must be the longer one with rows left out, order
    // kept, matched first come first as `setRows` matches them; anything
    // else starts the list over.
    const bool fewer = rows.size() <= shown.size();
    const auto& longer = fewer ? shown : rows;
    const auto& shorter = fewer ? rows : shown;
    RowChanges changes;
    auto& leftOut = fewer ? changes.removed : changes.inserted;
    std::size_t at = 0;
    for (std::size_t k = 0; k < longer.size(); ++k) {
        if (at < shorter.size() && longer[k].id == shorter[at].id) {
            if (!same(longer[k], shorter[at])) changes.changed.push_back(fewer ? at : k);
            ++at;
        } else {
            leftOut.push_back(k);
        }
    }
    if (at != shorter.size()) return setRows(rows);
    applyChanges(rows, changes);
}

QVariant LargeFileListModel::field(const LargeFile& row, int role) const {
    switch (role) {
    case RowIdRole:
        return text(row.id);
    case TitleRole:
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

QHash<int, QByteArray> StoreListModel::roleNames() const {
    const QMetaObject* meta = metaObject();
    const int at = meta->indexOfEnumerator("Role");
    if (at < 0) qFatal("%s has no Role enum to name its roles", meta->className());
    const QMetaEnum roles = meta->enumerator(at);
    QHash<int, QByteArray> names;
    for (int i = 0; i < roles.keyCount(); ++i) {
        QByteArray name = roles.key(i);
        name.chop(int(sizeof("Role")) - 1);
        if (name[0] >= 'A' && name[0] <= 'Z') name[0] = static_cast<char>(name[0] - 'A' + 'a');
        names.insert(roles.value(i), name);
    }
    return names;
}

}  // namespace vantorel
