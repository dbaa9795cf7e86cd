/*
 * Turns a keyed archive, a flat object table whose entries refer to each other by index, into a
 * nested property-list tree. root checks the outer shape and picks the starting reference; resolve
 * then walks depth first, replacing references by their objects and unwrapping collections. The
 * set of indexes being visited and the depth are handed down the recursion and end it on cyclic or
 * very deep input.
 */
#include "Services/SystemModels/KeyedArchiveReader.h"

#include <set>
#include <string>

namespace vantorel::KeyedArchiveReader {
namespace {

// Every reference followed and every container entered is one step.
constexpr int maximumDepth = 64;

using Table = PlistValue::Array;

// Gives a key that is not a string a text form. Different keys can meet in one entry: the integer
// 7 and the string 7 do.
std::string describe(const PlistValue& key) {
    if (const auto* number = key.integer()) return std::to_string(*number);
    if (const auto* real = key.real()) return std::to_string(*real);
    if (const auto* flag = key.boolean()) return *flag ? "1" : "0";
    if (key.isNull()) return "<null>";
    return "<value>";
}

PlistValue resolve(const PlistValue& value, const Table& objects, std::set<std::int64_t>& visiting, int depth) {
    // Containers nested through references reach 32 levels: the 32nd is entered at depth 63, and
    // its items, at 64, become null.
    if (depth >= maximumDepth) return PlistValue{};
    if (const auto index = uid(value)) {
        if (*index < 0 || *index >= static_cast<std::int64_t>(objects.size()) || visiting.contains(*index))
            return PlistValue{};
        visiting.insert(*index);
        auto resolved = resolve(objects[static_cast<std::size_t>(*index)], objects, visiting, depth + 1);
        // Only indexes on the current path stay in the set, so an object shared by two siblings is
        // decoded for both. If object 1 is an array holding a reference to 1, the result is an
        // array with one null.
        visiting.erase(*index);
        return resolved;
    }
    if (const auto* text = value.string()) return *text == "$null" ? PlistValue{} : value;
    if (const auto* items = value.array()) {
        PlistValue::Array resolved;
        resolved.reserve(items->size());
        for (const auto& item : *items) resolved.push_back(resolve(item, objects, visiting, depth + 1));
        return PlistValue::Storage(std::move(resolved));
    }
    if (const auto* entries = value.dictionary()) {
        const auto* keys = value.find("NS.keys");
        const auto* members = value.find("NS.objects");
        // Keys and objects pair up by position, and a repeated key keeps its last object. With
        // unequal lengths both arrays are decoded as ordinary entries below.
        if (keys && members && keys->array() && members->array() && keys->array()->size() == members->array()->size()) {
            PlistValue::Dictionary resolved;
            for (std::size_t i = 0; i < keys->array()->size(); ++i) {
                const auto key = resolve((*keys->array())[i], objects, visiting, depth + 1);
                auto object = resolve((*members->array())[i], objects, visiting, depth + 1);
                resolved.insert_or_assign(key.string() ? *key.string() : describe(key), std::move(object));
            }
            return PlistValue::Storage(std::move(resolved));
        }
        // Objects without keys are a list-like collection, so the wrapper is dropped and the bare
        // array returned.
        if (members && members->array() && !keys) {
            PlistValue::Array resolved;
            for (const auto& item : *members->array()) resolved.push_back(resolve(item, objects, visiting, depth + 1));
            return PlistValue::Storage(std::move(resolved));
        }
        PlistValue::Dictionary resolved;
        for (const auto& [key, item] : *entries)
            if (key != "$class") resolved.emplace(key, resolve(item, objects, visiting, depth + 1));
        return PlistValue::Storage(std::move(resolved));
    }
    return value;
}

}  // namespace

std::optional<std::int64_t> uid(const PlistValue& value) {
    const auto* reference = value.uid();
    if (!reference) return std::nullopt;
    return static_cast<std::int64_t>(reference->index);
}

std::optional<PlistValue> root(const PlistValue& archive) {
    const auto* archiver = archive.find("$archiver");
    const auto* objects = archive.find("$objects");
    const auto* top = archive.find("$top");
    if (!archiver || !archiver->string() || *archiver->string() != "NSKeyedArchiver") return std::nullopt;
    if (!objects || !objects->array() || !top || !top->dictionary()) return std::nullopt;
    const PlistValue* reference = top->find("root");
    if (!reference) {
        // Without an entry named root, the first entry in the dictionary's own order is the start.
        if (top->dictionary()->empty()) return std::nullopt;
        reference = &top->dictionary()->begin()->second;
    }
    std::set<std::int64_t> visiting;
    return resolve(*reference, *objects->array(), visiting, 0);
}

}  // namespace vantorel::KeyedArchiveReader
