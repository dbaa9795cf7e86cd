/*
 * Reads typed members out of parsed JSON without throwing on a bad one. The plain readers go
 * through member and answer none for a missing, null or mistyped value alike. The optional readers
 * wrap them in optionalOf, which tells absence from a wrong type, so a caller can accept the first
 * and reject the second.
 */
#include "Services/History/RecordFields.h"

#include <algorithm>

#include "Platform/IsoDate.h"
#include "Utilities/Uuid.h"

namespace vantorel::RecordFields {
namespace {

// The pointer leads into the object and is valid no longer than it. The check for an object comes
// first because a record may be an array or a bare number.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

// Absence is settled before the read, so a none from the reader can mean just one thing: a value
// is there but unusable. That covers more than the type, as an integer out of range or a date that
// does not parse also gives wrongType.
template <typename T, typename Read>
Optional<T> optionalOf(const nlohmann::json& object, const char* key, Read read) {
    if (!member(object, key)) return {};
    auto value = read(object, key);
    if (!value) return {Presence::wrongType, std::nullopt};
    return {Presence::present, std::move(value)};
}

}  // namespace

std::optional<std::string> string(const nlohmann::json& object, const char* key) {
    const auto* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::int64_t> integer(const nlohmann::json& object, const char* key) {
    const auto* value = member(object, key);
    if (!value) return std::nullopt;
    // The library counts unsigned numbers as integers too, so they are tested first; otherwise
    // 9223372036854775808 would wrap to a negative number instead of giving none. Fractions such
    // as 3.0 are refused further down.
    if (value->is_number_unsigned()) {
        const auto unsignedValue = value->get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (!value->is_number_integer()) return std::nullopt;
    return value->get<std::int64_t>();
}

std::optional<bool> boolean(const nlohmann::json& object, const char* key) {
    const auto* value = member(object, key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<Date> date(const nlohmann::json& object, const char* key) {
    const auto text = string(object, key);
    return text ? parseIsoDate(*text) : std::nullopt;
}

std::optional<std::string> uuid(const nlohmann::json& object, const char* key) {
    auto text = string(object, key);
    if (!text || !isUuidString(*text)) return std::nullopt;
    // Both spellings of one UUID must compare equal as strings, so "ab" becomes "AB"; digits and
    // hyphens pass unchanged.
    std::transform(text->begin(), text->end(), text->begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return text;
}

Optional<std::int64_t> optionalInteger(const nlohmann::json& object, const char* key) {
    return optionalOf<std::int64_t>(object, key, integer);
}
Optional<bool> optionalBoolean(const nlohmann::json& object, const char* key) {
    return optionalOf<bool>(object, key, boolean);
}
Optional<std::string> optionalString(const nlohmann::json& object, const char* key) {
    return optionalOf<std::string>(object, key, string);
}
Optional<Date> optionalDate(const nlohmann::json& object, const char* key) {
    return optionalOf<Date>(object, key, date);
}

}  // namespace vantorel::RecordFields
