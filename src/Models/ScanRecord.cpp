#include "Models/ScanRecord.h"

#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

#include "Platform/UserDefaults.h"

namespace vantorel {
namespace {

// 2001-01-01 00:00:00 UTC, the epoch of the stored completion times.
constexpr std::chrono::seconds referenceEpoch{978'307'200};

double secondsSinceReference(Date date) {
    return std::chrono::duration<double>(date.time_since_epoch() - referenceEpoch).count();
}

Date dateFromReferenceSeconds(double seconds) {
    // A nanosecond time point spans about 292 years either side of 1970.
    if (!std::isfinite(seconds) || std::abs(seconds) > 9.0e9)
        throw nlohmann::json::other_error::create(501, "completedAt out of range", nullptr);
    const auto since = std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
    return Date(referenceEpoch + since);
}

}  // namespace

void to_json(nlohmann::json& json, const ScanRecord::LargeFileCategoryTotal& total) {
    json = nlohmann::json{{"category", total.category}, {"count", total.count}, {"bytes", total.bytes}};
}

void from_json(const nlohmann::json& json, ScanRecord::LargeFileCategoryTotal& total) {
    total.category = json.at("category").get<std::string>();
    total.count = json.at("count").get<int64_t>();
    total.bytes = json.at("bytes").get<int64_t>();
}

void to_json(nlohmann::json& json, const ScanRecord& record) {
    json = nlohmann::json{
        {"completedAt", secondsSinceReference(record.completedAt)},
        {"bytes", record.bytes},
        {"count", record.count},
    };
    if (record.safeBytes) json["safeBytes"] = *record.safeBytes;
    if (record.largeFileFilter) json["largeFileFilter"] = *record.largeFileFilter;
    if (record.largeFileCategories) json["largeFileCategories"] = *record.largeFileCategories;
}

void from_json(const nlohmann::json& json, ScanRecord& record) {
    record.completedAt = dateFromReferenceSeconds(json.at("completedAt").get<double>());
    record.bytes = json.at("bytes").get<int64_t>();
    record.count = json.at("count").get<int64_t>();
    record.safeBytes.reset();
    record.largeFileFilter.reset();
    record.largeFileCategories.reset();
    if (auto found = json.find("safeBytes"); found != json.end() && !found->is_null())
        record.safeBytes = found->get<int64_t>();
    if (auto found = json.find("largeFileFilter"); found != json.end() && !found->is_null())
        record.largeFileFilter = found->get<LargeFileFilterSnapshot>();
    if (auto found = json.find("largeFileCategories"); found != json.end() && !found->is_null())
        record.largeFileCategories = found->get<std::vector<ScanRecord::LargeFileCategoryTotal>>();
}

std::string ScanRecordStore::key(OverviewCategory category) {
    return "overview.scanRecord." + std::string(rawValue(category));
}

std::optional<ScanRecord> ScanRecordStore::record(OverviewCategory category) const {
    const auto stored = defaults_->stringValue(key(category));
    if (!stored) return std::nullopt;
    const auto parsed = nlohmann::json::parse(*stored, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    try {
        return parsed.get<ScanRecord>();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::map<OverviewCategory, ScanRecord> ScanRecordStore::allRecords() const {
    std::map<OverviewCategory, ScanRecord> records;
    for (auto category : allOverviewCategories)
        if (auto found = record(category)) records.emplace(category, std::move(*found));
    return records;
}

void ScanRecordStore::save(const ScanRecord& record, OverviewCategory category) const {
    defaults_->set(key(category), nlohmann::json(record).dump());
}

}  // namespace vantorel
