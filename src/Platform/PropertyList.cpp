/*
 * Converts property lists between libplist's node trees and PlistValue trees, in both directions.
 * Reading goes from file to bytes to a libplist tree, which is copied node by node into values and
 * then freed, so a result never points into libplist memory. Writing builds a fresh node tree from
 * the value, serialises it and copies the text out. A null anywhere in the value makes the whole
 * write fail instead of being dropped.
 */
#include "Platform/PropertyList.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include <plist/plist.h>

#include "Platform/ReferenceDate.h"
#include "Platform/FileBytes.h"

namespace vantorel {

// The pointer aims into this value's own map, so it lasts only as long as that entry does.
const PlistValue* PlistValue::find(const std::string& key) const {
    const auto* entries = dictionary();
    if (!entries) return nullptr;
    const auto found = entries->find(key);
    return found == entries->end() ? nullptr : &found->second;
}

namespace PropertyList {
namespace {

// System property lists are small; anything larger is not one of them and
// is not read into memory.
constexpr std::uintmax_t maximumBytes = 64u * 1024u * 1024u;

// Frees a node with all its children, so only the root of a tree may be held by a handle.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistHandle = std::unique_ptr<void, PlistDeleter>;

// Declared ahead because dictionaries and their values convert each other recursively.
PlistValue fromNode(plist_t node);

PlistValue::Dictionary dictionaryFrom(plist_t node) {
    PlistValue::Dictionary entries;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iterator, &key, &value);
        // libplist signals the end of the dictionary by leaving the key null, which is why both
        // pointers are reset on each pass.
        if (!key) break;
        // A repeated key keeps the later value, as the platform's reader does.
        entries.insert_or_assign(std::string(key), fromNode(value));
        // The key is a copy the caller must free, while the value still belongs to the tree and
        // must not be freed here.
        std::free(key);
    }
    std::free(iterator);
    return entries;
}

PlistValue fromNode(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_DICT:
        return PlistValue::Storage(dictionaryFrom(node));
    case PLIST_ARRAY: {
        PlistValue::Array items;
        for (uint32_t i = 0, n = plist_array_get_size(node); i < n; ++i)
            items.push_back(fromNode(plist_array_get_item(node, i)));
        return PlistValue::Storage(std::move(items));
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        char* text = nullptr;
        // Keys and strings share one value type but need different getters.
        if (plist_get_node_type(node) == PLIST_KEY)
            plist_get_key_val(node, &text);
        else
            plist_get_string_val(node, &text);
        std::string value = text ? std::string(text) : std::string();
        std::free(text);
        return PlistValue::Storage(std::move(value));
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return PlistValue::Storage(value != 0);
    }
    case PLIST_UINT: {
        // The binary format stores integers signed; libplist hands them over
        // as their unsigned bit pattern.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // A pattern with all 64 bits set becomes -1.
        return PlistValue::Storage(static_cast<std::int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return PlistValue::Storage(value);
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        // Copied by length, since data may contain zero bytes.
        PlistValue::Data data(bytes, bytes + length);
        std::free(bytes);
        return PlistValue::Storage(std::move(data));
    }
    case PLIST_DATE: {
        int32_t seconds = 0, micros = 0;
        plist_get_date_val(node, &seconds, &micros);
        // The parts add up: 10 seconds and 500000 micros give 10.5.
        const auto date = dateFromReferenceSeconds(seconds + micros / 1e6);
        return PlistValue::Storage(date.value_or(distantPast()));
    }
    case PLIST_UID: {
        uint64_t index = 0;
        plist_get_uid_val(node, &index);
        return PlistValue::Storage(PlistValue::Uid{index});
    }
    default:
        // A node of another type reads as null, and a tree holding it can then no longer be
        // written.
        return PlistValue{};
    }
}

// None when the value holds a null, which no property-list format carries.
plist_t toNode(const PlistValue& value) {
    // Each alternative of Storage has its overload here; a new one needs its own.
    struct Visitor {
        plist_t operator()(const PlistValue::Null&) const { return nullptr; }
        plist_t operator()(bool flag) const { return plist_new_bool(flag ? 1 : 0); }
        plist_t operator()(std::int64_t number) const { return plist_new_uint(static_cast<uint64_t>(number)); }
        plist_t operator()(double number) const { return plist_new_real(number); }
        plist_t operator()(const std::string& text) const { return plist_new_string(text.c_str()); }
        plist_t operator()(const PlistValue::Data& bytes) const {
            return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        plist_t operator()(const Date& date) const {
            const double seconds = secondsSinceReferenceDate(date);
            // Rounding down keeps the micros from going negative before 2001: -1.25 splits into -2
            // and 750000, which reads back as -1.25.
            const double whole = std::floor(seconds);
            return plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>((seconds - whole) * 1e6));
        }
        plist_t operator()(const PlistValue::Uid& uid) const { return plist_new_uid(uid.index); }
        plist_t operator()(const PlistValue::Array& items) const {
            PlistHandle array(plist_new_array());
            for (const auto& item : items) {
                plist_t node = toNode(item);
                // Returning early lets the handle free the array with the items already appended.
                if (!node) return nullptr;
                // The array takes ownership of the node, so it is not freed separately.
                plist_array_append_item(array.get(), node);
            }
            return array.release();
        }
        plist_t operator()(const PlistValue::Dictionary& entries) const {
            PlistHandle dictionary(plist_new_dict());
            for (const auto& [key, item] : entries) {
                plist_t node = toNode(item);
                if (!node) return nullptr;
                plist_dict_set_item(dictionary.get(), key.c_str(), node);
            }
            // Releasing hands the finished tree to the caller, who must free it or attach it to a
            // parent.
            return dictionary.release();
        }
    };
    return std::visit(Visitor{}, value.storage());
}

}  // namespace

std::optional<PlistValue> parse(std::string_view bytes) {
    // The upper bound also keeps the narrowing to 32 bits below lossless.
    if (bytes.empty() || bytes.size() > maximumBytes) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) return std::nullopt;
    // Frees the tree on return, after fromNode has copied everything out of it.
    PlistHandle owner(root);
    return fromNode(root);
}

std::optional<PlistValue> read(const std::filesystem::path& file) {
    const auto bytes = readFileBytes(file.string(), maximumBytes);
    if (!bytes) return std::nullopt;
    return parse(*bytes);
}

std::optional<std::string> xml(const PlistValue& value) {
    PlistHandle root(toNode(value));
    // No node means a null was found somewhere in the value, however deep.
    if (!root) return std::nullopt;
    char* text = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &text, &length);
    if (!text) return std::nullopt;
    std::string result(text, length);
    plist_to_xml_free(text);
    return result;
}

std::optional<std::string> binary(const PlistValue& value) {
    PlistHandle root(toNode(value));
    if (!root) return std::nullopt;
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &bytes, &length);
    if (!bytes) return std::nullopt;
    // The binary format may contain zero bytes, so the length decides where the result ends.
    std::string result(bytes, length);
    plist_to_bin_free(bytes);
    return result;
}

}  // namespace PropertyList
}  // namespace vantorel
