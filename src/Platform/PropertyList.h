#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Platform/Clock.h"

namespace vantorel {

// A property list as a value tree, every type kept: unlike the JSON view of
// AppBundles, data and keyed-archive references survive, so archives and
// system preference files can be read faithfully. Backed by libplist, which
// reads the XML and the binary format.
class PlistValue {
public:
    struct Null {
        bool operator==(const Null&) const = default;
    };
    // A keyed-archive reference: an index into the archive's object table.
    struct Uid {
        std::uint64_t index = 0;
        bool operator==(const Uid&) const = default;
    };
    using Data = std::vector<std::uint8_t>;
    using Array = std::vector<PlistValue>;
    using Dictionary = std::map<std::string, PlistValue>;
    using Storage = std::variant<Null, bool, std::int64_t, double, std::string, Data, Date, Uid, Array, Dictionary>;

    PlistValue() = default;
    PlistValue(Storage storage) : storage_(std::move(storage)) {}
    PlistValue(const char* text) : storage_(std::string(text)) {}

    const Storage& storage() const { return storage_; }

    bool isNull() const { return std::holds_alternative<Null>(storage_); }
    const bool* boolean() const { return std::get_if<bool>(&storage_); }
    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&storage_); }
    const double* real() const { return std::get_if<double>(&storage_); }
    const std::string* string() const { return std::get_if<std::string>(&storage_); }
    const Data* data() const { return std::get_if<Data>(&storage_); }
    const Uid* uid() const { return std::get_if<Uid>(&storage_); }
    const Array* array() const { return std::get_if<Array>(&storage_); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&storage_); }

    // The entry of a dictionary; none for a missing key or another type.
    const PlistValue* find(const std::string& key) const;

    bool operator==(const PlistValue&) const = default;

private:
    Storage storage_;
};

namespace PropertyList {

// Parses XML or binary bytes; none when they are not a property list.
std::optional<PlistValue> parse(std::string_view bytes);
// The file's contents parsed; none when it cannot be read or parsed.
std::optional<PlistValue> read(const std::filesystem::path& file);

// The value written in the XML format (version 1.0); none when the value
// holds what the format cannot carry (a null).
std::optional<std::string> xml(const PlistValue& value);
// The same in the binary format.
std::optional<std::string> binary(const PlistValue& value);

}  // namespace PropertyList
}  // namespace vantorel
