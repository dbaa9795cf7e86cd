#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace vantorel {

// The stored texts of an enumeration, one row per case in declaration order.
// Parsing is exact (no case folding): a stored text either names a case or
// is rejected.
template <typename Enum, std::size_t N>
struct RawValueTable {
    std::array<std::pair<Enum, std::string_view>, N> rows;

    constexpr std::string_view text(Enum value) const {
        for (const auto& [candidate, raw] : rows)
            if (candidate == value) return raw;
        return {};
    }

    constexpr std::optional<Enum> parse(std::string_view raw) const {
        for (const auto& [candidate, text] : rows)
            if (text == raw) return candidate;
        return std::nullopt;
    }

    void encode(nlohmann::json& json, Enum value) const { json = std::string(text(value)); }

    // Throws nlohmann::json::type_error for a text that names no case, as
    // any other malformed JSON value does.
    void decode(const nlohmann::json& json, Enum& value, std::string_view typeName) const {
        const auto* raw = json.get_ptr<const nlohmann::json::string_t*>();
        const auto parsed = raw ? parse(*raw) : std::nullopt;
        if (!parsed)
            throw nlohmann::json::type_error::create(302, "not a " + std::string(typeName) + ": " + json.dump(), &json);
        value = *parsed;
    }
};

}  // namespace vantorel
