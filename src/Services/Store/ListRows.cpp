#include "Services/Store/ListRows.h"

#include <QString>

namespace vantorel {
namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}
QString text(const std::filesystem::path& value) {
    return QString::fromStdString(value.string());
}

QVariantMap fields(const std::string& id, const std::string& title, int64_t sizeBytes) {
    return {{QStringLiteral("id"), text(id)},
            {QStringLiteral("title"), text(title)},
            {QStringLiteral("sizeBytes"), QVariant::fromValue<qint64>(sizeBytes)}};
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

template <>
QVariantMap describeRow(const CacheItem& row) {
    auto map = fields(row.id(), row.appName, row.sizeBytes());
    map.insert(QStringLiteral("path"), text(row.path()));
    map.insert(QStringLiteral("safetyLevel"), levelText(row.safetyInfo));
    map.insert(QStringLiteral("locationCount"), static_cast<int>(row.locations().size()));
    return map;
}

template <>
QVariantMap describeRow(const DevTool& row) {
    auto map = fields(row.id, row.toolName, row.sizeBytes);
    map.insert(QStringLiteral("isDetected"), row.isDetected);
    map.insert(QStringLiteral("safetyLevel"), levelText(row.safetyInfo));
    return map;
}

template <>
QVariantMap describeRow(const SimulatorDevice& row) {
    auto map = fields(row.id, row.deviceName, row.sizeOnDisk.value_or(0));
    map.insert(QStringLiteral("runtimeVersion"), text(row.runtimeVersion));
    map.insert(QStringLiteral("isMeasured"), row.sizeOnDisk.has_value());
    return map;
}

template <>
QVariantMap describeRow(const SimulatorRuntime& row) {
    auto map = fields(row.id, row.platformName + " " + row.version, row.sizeBytes);
    map.insert(QStringLiteral("build"), text(row.build));
    return map;
}

template <>
QVariantMap describeRow(const ProjectGroup& row) {
    auto map = fields(row.id(), row.displayName, row.totalBytes());
    map.insert(QStringLiteral("artifactCount"), static_cast<int>(row.artifacts.size()));
    return map;
}

template <>
QVariantMap describeRow(const LargeFile& row) {
    auto map = fields(row.id, row.displayNameOverride.value_or(row.path.filename().string()), row.sizeBytes);
    map.insert(QStringLiteral("category"), text(rawValue(row.category)));
    map.insert(QStringLiteral("location"), text(row.locationLabel));
    return map;
}

template <>
QVariantMap describeRow(const InstalledApp& row) {
    auto map = fields(row.id(), row.name, row.bundleSizeBytes);
    map.insert(QStringLiteral("isRunning"), row.isRunning);
    return map;
}

template <>
QVariantMap describeRow(const UninstallItem& row) {
    auto map = fields(row.id(), row.path.filename().string(), row.sizeBytes);
    map.insert(QStringLiteral("safetyLevel"), levelText(row.safetyInfo));
    return map;
}

QHash<int, QByteArray> StoreListModel::roleNames() const {
    return {{RowIdRole, "rowId"}, {TitleRole, "title"}, {SizeBytesRole, "sizeBytes"}, {RowRole, "row"}};
}

}  // namespace vantorel
