#include "Models/LargeFile.h"

#include <nlohmann/json.hpp>

#include "Models/RawValues.h"

namespace vantorel {
namespace {

constexpr RawValueTable<LargeFileCategory, 9> categoryTable{{{
    {LargeFileCategory::video, "video"},
    {LargeFileCategory::audio, "audio"},
    {LargeFileCategory::image, "image"},
    {LargeFileCategory::pdf, "pdf"},
    {LargeFileCategory::archive, "archive"},
    {LargeFileCategory::document, "document"},
    {LargeFileCategory::aiModel, "aiModel"},
    {LargeFileCategory::virtualMachine, "virtualMachine"},
    {LargeFileCategory::other, "other"},
}}};

int requiredInteger(const nlohmann::json& json, const char* key) {
    const auto& value = json.at(key);
    if (!value.is_number_integer())
        throw nlohmann::json::type_error::create(302, std::string(key) + " is not an integer", &json);
    return value.get<int>();
}

}  // namespace

std::string_view rawValue(LargeFileCategory category) {
    return categoryTable.text(category);
}
std::optional<LargeFileCategory> largeFileCategoryFromRawValue(std::string_view raw) {
    return categoryTable.parse(raw);
}

void to_json(nlohmann::json& json, const LargeFileFilterSnapshot& filter) {
    json = nlohmann::json{{"sizeMB", filter.sizeMB}, {"ageDays", filter.ageDays}};
}

void from_json(const nlohmann::json& json, LargeFileFilterSnapshot& filter) {
    filter.sizeMB = requiredInteger(json, "sizeMB");
    filter.ageDays = requiredInteger(json, "ageDays");
}

}  // namespace vantorel
