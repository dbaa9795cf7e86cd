#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Models/AppleIntelligence.h"
#include "Platform/PropertyList.h"

// Persisted descriptors and set readings as the system would leave them.
namespace vantorel::fixtures {

struct DescriptorFields {
    std::optional<std::string> assetID;
    std::optional<std::int64_t> bytes;
    std::optional<bool> isOnFilesystem = true;
    std::optional<bool> isEliminating;
};

// A keyed archive whose root object holds the fields, strings behind
// references as the platform's archiver writes them.
inline PlistValue descriptorArchive(const DescriptorFields& fields) {
    PlistValue::Array objects{"$null", PlistValue{}, PlistValue::Storage(PlistValue::Dictionary{{"$classname", "X"}})};
    PlistValue::Dictionary root{{"$class", PlistValue::Storage(PlistValue::Uid{2})}};
    if (fields.assetID) {
        objects.push_back(PlistValue(*fields.assetID));
        root.emplace("assetID", PlistValue::Storage(PlistValue::Uid{objects.size() - 1}));
    }
    if (fields.bytes) root.emplace("downloadedFilesystemBytes", PlistValue::Storage(*fields.bytes));
    if (fields.isOnFilesystem) root.emplace("isOnFilesystem", PlistValue::Storage(*fields.isOnFilesystem));
    if (fields.isEliminating) root.emplace("secureOperationEliminating", PlistValue::Storage(*fields.isEliminating));
    objects[1] = PlistValue::Storage(std::move(root));
    return PlistValue::Storage(PlistValue::Dictionary{
        {"$archiver", "NSKeyedArchiver"},
        {"$version", PlistValue::Storage(std::int64_t{100000})},
        {"$objects", PlistValue::Storage(std::move(objects))},
        {"$top", PlistValue::Storage(PlistValue::Dictionary{{"root", PlistValue::Storage(PlistValue::Uid{1})}})},
    });
}

// The descriptor file around an archive (binary, as the system writes it).
inline std::string descriptorFile(const PlistValue& archive) {
    const auto inner = *PropertyList::binary(archive);
    PlistValue::Data data(inner.begin(), inner.end());
    return *PropertyList::binary(PlistValue::Storage(PlistValue::Dictionary{
        {"SUCorePersistedStatePolicySecureCodedObjectsFields",
         PlistValue::Storage(PlistValue::Dictionary{{"assetDescriptor", PlistValue::Storage(std::move(data))}})}}));
}

// A 40-digit asset ID made from one digit.
inline std::string assetID(char digit) {
    return std::string(40, digit);
}

inline AppleIntelligenceSetReading setReading(
    std::size_t catalogIndex, std::int64_t records, std::optional<std::int64_t> bytes,
    AppleIntelligenceFolderState folder = AppleIntelligenceFolderState::missing) {
    return {AppleIntelligenceCatalog::sets().at(catalogIndex), records, 0, bytes, folder};
}

}  // namespace vantorel::fixtures
