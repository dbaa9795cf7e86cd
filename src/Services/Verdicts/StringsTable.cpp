/*
 * Turns a JSON string catalog into a key set and a map of one language's texts. Lookups fall back
 * to the key, so a missing or malformed catalog still yields displayable text.
 */
#include "Services/Verdicts/StringsTable.h"

#include <nlohmann/json.hpp>

#include "Platform/Resources.h"

namespace vantorel {

StringsTable StringsTable::fromCatalog(std::string_view catalog, std::string_view language) {
    StringsTable table;
    // With exceptions off, bad JSON comes back as a discarded value, which fails the object test
    // below.
    const auto root = nlohmann::json::parse(catalog, nullptr, /*allow_exceptions=*/false);
    if (!root.is_object()) return table;
    std::string chosen(language);
    if (chosen.empty()) {
        const auto source = root.find("sourceLanguage");
        if (source != root.end() && source->is_string()) chosen = source->get<std::string>();
    }
    const auto strings = root.find("strings");
    if (strings == root.end() || !strings->is_object()) return table;
    // For "en" this points at /localizations/en/stringUnit/value within each entry.
    const auto valuePointer = nlohmann::json::json_pointer("/localizations/" + chosen + "/stringUnit/value");
    for (const auto& [key, entry] : strings->items()) {
        // Recorded before the value is checked, so keys() also lists entries that have no text in
        // the chosen language.
        table.keys_.insert(key);
        if (!entry.is_object() || !entry.contains(valuePointer)) continue;
        if (const auto& value = entry.at(valuePointer); value.is_string())
            table.values_[key] = value.get<std::string>();
    }
    return table;
}

const StringsTable& StringsTable::explanations() {
    // The application ships in its development language only, the
    // catalog's source language.
    static const StringsTable table = [] {
        const auto catalog = Resources::find("Explanations.xcstrings");
        return catalog ? fromCatalog(*catalog) : StringsTable();
    }();
    return table;
}

// A key without a value and a key the catalog lacks give the same result; only keys() tells them
// apart.
std::string StringsTable::text(const std::string& key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? key : found->second;
}

}  // namespace vantorel
