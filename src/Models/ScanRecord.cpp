/*
 * Turns scan records into JSON text and back, and keeps one such text per overview category in the
 * user defaults. Saving encodes the record with to_json and writes it under the category's key;
 * reading goes the other way, from the stored text through the parser to from_json. The
 * conversions throw on a missing or mistyped key, and record() catches those exceptions, so a
 * stored text that cannot be decoded looks to its callers like a category without a record.
 */
#include "Models/ScanRecord.h"

#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

#include "Platform/ReferenceDate.h"
#include "Platform/UserDefaults.h"

namespace vantorel {
namespace {

// A number that dateFromReferenceSeconds refuses is raised as a JSON error, so it ends in the same
// handler as a mistyped key and record() returns none.
Date completionDate(double seconds) {
    const auto date = dateFromReferenceSeconds(seconds);
    if (!date) throw nlohmann::json::other_error::create(501, "completedAt out of range", nullptr);
    return *date;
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
        {"completedAt", secondsSinceReferenceDate(record.completedAt)},
        {"bytes", record.bytes},
        {"count", record.count},
    };
    if (record.safeBytes) json["safeBytes"] = *record.safeBytes;
    if (record.largeFileFilter) json["largeFileFilter"] = *record.largeFileFilter;
    if (record.largeFileCategories) json["largeFileCategories"] = *record.largeFileCategories;
}

void from_json(const nlohmann::json& json, ScanRecord& record) {
    record.completedAt = completionDate(json.at("completedAt").get<double>());
    record.bytes = json.at("bytes").get<int64_t>();
    record.count = json.at("count").get<int64_t>();
    // The target may already hold values, so the optionals are cleared first; a key that is absent
    // or null then leaves none instead of a stale value.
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
    // With exceptions switched off, malformed text parses to a discarded value, which is not an
    // object, so the next check covers both broken text and JSON of another shape.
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
