#pragma once

#include "Models/CacheItem.h"
#include "Models/DeveloperFindings.h"
#include "Models/InstalledApps.h"
#include "Models/LargeFile.h"
#include "Models/UninstallPlans.h"
#include "Services/Store/RowListModel.h"

// What the list models show of each kind of row.
namespace vantorel {

template <>
QVariantMap describeRow(const CacheItem& row);
template <>
QVariantMap describeRow(const DevTool& row);
template <>
QVariantMap describeRow(const SimulatorDevice& row);
template <>
QVariantMap describeRow(const SimulatorRuntime& row);
template <>
QVariantMap describeRow(const ProjectGroup& row);
template <>
QVariantMap describeRow(const LargeFile& row);
template <>
QVariantMap describeRow(const InstalledApp& row);
template <>
QVariantMap describeRow(const UninstallItem& row);

template <>
std::string rowID(const CacheItem& row);
template <>
std::string rowID(const DevTool& row);
template <>
std::string rowID(const SimulatorDevice& row);
template <>
std::string rowID(const SimulatorRuntime& row);
template <>
std::string rowID(const ProjectGroup& row);
template <>
std::string rowID(const LargeFile& row);
template <>
std::string rowID(const InstalledApp& row);
template <>
std::string rowID(const UninstallItem& row);

template <>
struct RowIDOf<CacheItem> {
    static const std::string& get(const CacheItem& row) { return row.id(); }
};
template <>
struct RowIDOf<DevTool> {
    static const std::string& get(const DevTool& row) { return row.id; }
};
template <>
struct RowIDOf<LargeFile> {
    static const std::string& get(const LargeFile& row) { return row.id; }
};

}  // namespace vantorel
