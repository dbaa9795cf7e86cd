#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Models/LargeFile.h"
#include "Models/ScanQueue.h"
#include "Platform/Clock.h"

namespace vantorel {

class UserDefaults;

// The result of a category's last completed scan, kept in the user
// defaults so the overview can show figures before the category is scanned
// again.
struct ScanRecord {
    struct LargeFileCategoryTotal {
        std::string category;  // a LargeFileCategory raw value
        int64_t count = 0;
        int64_t bytes = 0;

        bool operator==(const LargeFileCategoryTotal&) const = default;
    };

    Date completedAt{};
    int64_t bytes = 0;
    int64_t count = 0;
    std::optional<int64_t> safeBytes;                                        // app caches and developer tools
    std::optional<LargeFileFilterSnapshot> largeFileFilter;                  // large files only
    std::optional<std::vector<LargeFileCategoryTotal>> largeFileCategories;  // large files only

    bool operator==(const ScanRecord&) const = default;
};

// Absent optionals are left out, never written as null; "completedAt" is
// seconds since 2001-01-01 00:00:00 UTC with a fraction. Decoding throws
// nlohmann::json exceptions for a missing or mistyped key.
void to_json(nlohmann::json& json, const ScanRecord& record);
void from_json(const nlohmann::json& json, ScanRecord& record);
void to_json(nlohmann::json& json, const ScanRecord::LargeFileCategoryTotal& total);
void from_json(const nlohmann::json& json, ScanRecord::LargeFileCategoryTotal& total);

// The records in the user defaults, one compact JSON text per category
// under "overview.scanRecord." + the category's raw value.
class ScanRecordStore {
public:
    explicit ScanRecordStore(std::shared_ptr<UserDefaults> defaults) : defaults_(std::move(defaults)) {}

    static std::string key(OverviewCategory category);

    // None when the value is missing or does not decode.
    std::optional<ScanRecord> record(OverviewCategory category) const;
    // Every category with a readable record.
    std::map<OverviewCategory, ScanRecord> allRecords() const;
    void save(const ScanRecord& record, OverviewCategory category) const;

    const std::shared_ptr<UserDefaults>& defaults() const { return defaults_; }

private:
    std::shared_ptr<UserDefaults> defaults_;
};

}  // namespace vantorel
