#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Platform/Clock.h"

// Strict reads of the members of a stored record: a member that is missing
// or of another type gives none, so the caller can drop just that record.
namespace vantorel::RecordFields {

enum class Presence { absent, wrongType, present };

// A member that may be absent (null counts as absent) but must have its type
// when present.
template <typename T>
struct Optional {
    Presence presence = Presence::absent;
    std::optional<T> value;
    bool valid() const { return presence != Presence::wrongType; }
};

std::optional<std::string> string(const nlohmann::json& object, const char* key);
std::optional<std::int64_t> integer(const nlohmann::json& object, const char* key);
std::optional<bool> boolean(const nlohmann::json& object, const char* key);
// An ISO 8601 date and time.
std::optional<Date> date(const nlohmann::json& object, const char* key);
// A UUID in its 36-character form, upper-cased as the identifier compares.
std::optional<std::string> uuid(const nlohmann::json& object, const char* key);

Optional<std::int64_t> optionalInteger(const nlohmann::json& object, const char* key);
Optional<bool> optionalBoolean(const nlohmann::json& object, const char* key);
Optional<std::string> optionalString(const nlohmann::json& object, const char* key);
Optional<Date> optionalDate(const nlohmann::json& object, const char* key);

}  // namespace vantorel::RecordFields
