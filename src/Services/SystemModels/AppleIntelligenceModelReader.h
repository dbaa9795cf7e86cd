#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/AppleIntelligence.h"

// Measures, without privileges and without asking any system service, which
// catalog model sets are installed and how much space their newest assets
// take, from the files the system's model-asset service keeps: one persisted
// descriptor (a keyed archive) per auto asset, and one folder per asset type.
// Every failure becomes a value; nothing is reported. Stateless, any thread.
namespace vantorel::AppleIntelligenceModelReader {

// One persisted descriptor.
struct Record {
    std::string assetType;               // from the file name
    std::string specifier;               // from the file name
    std::string version;                 // from the file name
    std::optional<std::string> assetID;  // exactly 40 hexadecimal digits
    std::optional<std::int64_t> bytes;   // downloaded size on the file system
    // False when the descriptor yielded nothing at all.
    std::optional<bool> isOnFilesystem;
    bool isEliminating = false;

    bool operator==(const Record&) const = default;
};

struct Identity {
    std::string type;
    std::string specifier;
    std::string version;

    bool operator==(const Identity&) const = default;
};

// How the reader looks at the file system; tests put failures in.
struct FileProbe {
    // 0 when the path exists (a final link not followed), else the errno.
    std::function<int(const std::filesystem::path&)> examine;
    // The number of entries of a folder (links followed, "." and ".."
    // excluded); none when it cannot be counted.
    std::function<std::optional<std::int64_t>(const std::filesystem::path&)> entryCount;

    static FileProbe live();
};

// "/System/Library/AssetsV2" of the current roots.
std::filesystem::path defaultAssetRoot();
// The descriptor folder below an asset root.
std::filesystem::path descriptorFolder(const std::filesystem::path& assetRoot);

// The whole reading: every catalog set, in catalog order, measured from the
// descriptors and folders below `assetRoot`, taken at `now`.
AppleIntelligenceReading read(const std::filesystem::path& assetRoot, Date now,
                              const FileProbe& probe = FileProbe::live());

// Every usable descriptor of a folder, in listing order.
std::vector<Record> readRecords(const std::filesystem::path& folder);

// "AutoAssetDescriptors_Entry_<type>_<specifier>_<version>_<x>.state".
std::optional<Identity> identity(std::string_view fileName);
// One descriptor from its identity and file contents.
Record record(const Identity& identity, std::string_view contents);

// The asset type with every "." replaced by "_".
std::string folderName(std::string_view assetType);
std::optional<std::int64_t> entryCount(const std::filesystem::path& folder);
AppleIntelligenceFolderState folderState(std::string_view assetType, const std::filesystem::path& assetRoot,
                                         const FileProbe& probe = FileProbe::live());

// Whether version `a` comes strictly before `b`: numeric pieces split at
// "." and ",", compared in order; a shorter equal prefix comes first.
bool versionIsOrdered(std::string_view a, std::string_view before);

// One set measured from its records (in reading order).
AppleIntelligenceSetReading measure(const AppleIntelligenceModelSet& set, const std::vector<Record>& records,
                                    const std::filesystem::path& assetRoot, const FileProbe& probe = FileProbe::live());

}  // namespace vantorel::AppleIntelligenceModelReader
