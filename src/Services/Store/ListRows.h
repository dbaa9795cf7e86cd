#pragma once

#include "Models/CacheItem.h"
#include "Models/DeveloperFindings.h"
#include "Models/InstalledApps.h"
#include "Models/LargeFile.h"
#include "Models/LargeFileRows.h"
#include "Models/UninstallPlans.h"
#include "Services/Store/RowListModel.h"

#include <span>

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

// The store's large files as the views bind to them, read from the store's
// own list where it stands: a model holding a copy of 100,000 rows moved
// every one of them to fresh memory whenever its copy grew. The store tells
// it, for each change, where each row stood before and which rows changed.
class LargeFileListModel final : public StoreListModel {
    Q_OBJECT
public:
    enum Role { VANTOREL_COMMON_ROLES, CategoryRole, LocationRole };
    Q_ENUM(Role)
    // `rows` must outlive the model; it changes only as `follow` is told.
    explicit LargeFileListModel(const LargeFileRows& rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Announces a change of the rows: `before` is the list as it was (the
    // list itself after a change in place, when the rows that left can no
    // longer be read), `beforeCount` its length, `previous` for each row now
    // where it stood (-1 for an arrival; empty when not known) and `changed`
    // the rows that stayed but differ, ascending. Rows kept in order with
    // some arriving, or with some leaving, are announced as such, as
    // `RowListModel::setRows` would; anything else resets the model.
    void follow(const LargeFileRows& before, std::size_t beforeCount, std::span<const int> previous,
                std::span<const std::size_t> changed);
    // The same for a change its author described by the places removed and
    // inserted: a few arrivals in a long list cost no walk of every row.
    void follow(const LargeFileRows& before, std::size_t beforeCount, const RowChanges& change,
                std::span<const std::size_t> changed);

private:
    QVariant field(const LargeFile& row, int role) const;
    void reset();
    void announce(const LargeFileRows& before, const std::vector<std::size_t>& removed,
                  const std::vector<std::size_t>& inserted, std::span<const std::size_t> changed);
    const LargeFile* shownRow(std::size_t at) const;
    void removeRuns(const LargeFileRows& before, const std::vector<std::size_t>& removed);

    const LargeFileRows& rows_;
    std::size_t count_ = 0;
    // While rows that left are announced, from the bottom up: the list they
    // left, their places in it (ascending), and the first of them already
    // taken out (those after it are out too).
    const LargeFileRows* leaving_ = nullptr;
    const std::vector<std::size_t>* removed_ = nullptr;
    std::size_t removedFrom_ = 0;
    // Set only while arrivals are announced.
    ArrivalSplice splice_;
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
