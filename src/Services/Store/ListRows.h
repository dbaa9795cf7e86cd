#pragma once

#include "Models/CacheItem.h"
#include "Models/DeveloperFindings.h"
#include "Models/InstalledApps.h"
#include "Models/LargeFile.h"
#include "Models/UninstallPlans.h"
#include "Services/Store/RowListModel.h"

// The list models of the store, one per kind of row, and what each shows.
namespace vantorel {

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

// Every `Role` enum below opens with the shared roles, in their order.
#define VANTOREL_COMMON_ROLES                                                     \
    RowIdRole = StoreListModel::RowIdRole, TitleRole = StoreListModel::TitleRole, \
    SizeBytesRole = StoreListModel::SizeBytesRole

class CacheItemListModel final : public RowListModel<CacheItem> {
    Q_OBJECT
public:
    enum Role { VANTOREL_COMMON_ROLES, PathRole, SafetyLevelRole, LocationCountRole };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

protected:
    QVariant field(const CacheItem& row, int role) const override;
};

class DevToolListModel final : public RowListModel<DevTool> {
    Q_OBJECT
public:
    enum Role { VANTOREL_COMMON_ROLES, IsDetectedRole, SafetyLevelRole };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

protected:
    QVariant field(const DevTool& row, int role) const override;
};

class SimulatorDeviceListModel final : public RowListModel<SimulatorDevice> {
    Q_OBJECT
public:
    // An unmeasured device shows a size of 0 and `isMeasured` false.
    enum Role { VANTOREL_COMMON_ROLES, RuntimeVersionRole, IsMeasuredRole };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

protected:
    QVariant field(const SimulatorDevice& row, int role) const override;
};

class SimulatorRuntimeListModel final : public RowListModel<SimulatorRuntime> {
    Q_OBJECT
public:
    enum Role { VANTOREL_COMMON_ROLES, BuildRole };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

protected:
    QVariant field(const SimulatorRuntime& row, int role) const override;
};

class ProjectGroupListModel final : public RowListModel<ProjectGroup> {
    Q_OBJECT
public:
    enum Role { VANTOREL_COMMON_ROLES, ArtifactCountRole };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

protected:
    QVariant field(const ProjectGroup& row, int role) const override;
};

class LargeFileListModel final : public RowListModel<LargeFile> {
    Q_OBJECT
public:
    enum Role { VANTOREL_COMMON_ROLES, CategoryRole, LocationRole };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

    // What `setRows` does, with the same signals, found in one walk over
    // the rows shown: a list of 100,000 rows replaced by one with a few
    // rows more or fewer is compared once, each pair of rows as text
    // before their paths are compared part by part.
    void showList(const std::vector<LargeFile>& rows);

protected:
    QVariant field(const LargeFile& row, int role) const override;
};

class InstalledAppListModel final : public RowListModel<InstalledApp> {
    Q_OBJECT
public:
    enum Role { VANTOREL_COMMON_ROLES, IsRunningRole };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

protected:
    QVariant field(const InstalledApp& row, int role) const override;
};

class UninstallItemListModel final : public RowListModel<UninstallItem> {
    Q_OBJECT
public:
    enum Role { VANTOREL_COMMON_ROLES, SafetyLevelRole };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

protected:
    QVariant field(const UninstallItem& row, int role) const override;
};

#undef VANTOREL_COMMON_ROLES

}  // namespace vantorel
