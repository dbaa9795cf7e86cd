#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace vantorel {

// Whether the Trash could be read: `measuring` until a pass is conclusive.
enum class TrashAccess { measuring, readable, unreadable };

// The rules of one measurement of the Trash folders: list each folder, size
// the ones that hold something in one call, and judge the result. Pure and
// free of state, so a pass runs on any thread.
namespace TrashReadings {

// The direct entries of one folder, or why there are none.
struct LocationListing {
    enum class Kind { entries, missing, permissionDenied, failed };
    Kind kind = Kind::failed;
    std::vector<std::filesystem::path> entries;
};

struct LocationReading {
    enum class Kind { counted, missing, permissionDenied, failed };
    Kind kind = Kind::failed;
    int entries = 0;
    std::optional<std::int64_t> bytes;  // none when the folder could not be measured

    static LocationReading counted(int entries, std::optional<std::int64_t> bytes) {
        return {Kind::counted, entries, bytes};
    }
    static LocationReading of(Kind kind) { return {kind, 0, std::nullopt}; }
    bool operator==(const LocationReading&) const = default;
};

struct TrashReading {
    enum class Listing { counted, permissionDenied, failed };
    Listing listing = Listing::counted;
    int entries = 0;  // for `counted`
    std::optional<std::int64_t> measuredBytes;

    bool operator==(const TrashReading&) const = default;
};

struct TrashMeasurement {
    enum class Kind { measured, denied, inconclusive };
    Kind kind = Kind::inconclusive;
    std::int64_t bytes = 0;  // for `measured`

    bool operator==(const TrashMeasurement&) const = default;
};

// Folder path (standardized) to bytes; a folder missing from the answer
// could not be measured.
using MeasureSizes =
    std::function<std::unordered_map<std::string, std::int64_t>(const std::vector<std::filesystem::path>&)>;
using ListFolder = std::function<LocationListing(const std::filesystem::path&)>;

// Sizes measured in fixed chunks, crossing mount points.
std::unordered_map<std::string, std::int64_t> defaultMeasureSizes(const std::vector<std::filesystem::path>& folders);

// Lists the folder's direct entries, hidden ones included.
LocationListing listing(const std::filesystem::path& folder);

bool isPermissionDenial(std::error_code error);

TrashReading combine(const std::vector<LocationReading>& readings);
TrashMeasurement resolveMeasurement(const TrashReading& reading);

// Lists every folder, measures those with entries in one call and combines.
TrashReading readTrash(const std::vector<std::filesystem::path>& folders, const MeasureSizes& measureSizes,
                       const ListFolder& list = listing);

// Where a trashed entry came from, read from "<trash>/info/<name>.trashinfo"
// beside the "files" folder that holds it: its "Path=" decoded, made
// absolute against the volume's top folder for a volume trash. None without
// a readable record.
std::optional<std::string> originOf(const std::filesystem::path& entry);

// Every entry of the folders (standardized path) with where it came from
// ("" when its record cannot be read); none when a folder could not be
// listed, as then nothing can be told about what left. The origins `known`
// from an earlier listing are taken from it; only new entries are read.
using Origins = std::map<std::string, std::string>;
std::optional<Origins> listOrigins(const std::vector<std::filesystem::path>& folders, const ListFolder& list,
                                   const Origins& known);

// The entries that were in the Trash before and are no longer, whose origin
// holds something again: what was put back from the Trash, by its origin.
std::vector<std::string> restoredOrigins(const std::map<std::string, std::string>& before,
                                         const std::map<std::string, std::string>& now);

}  // namespace TrashReadings
}  // namespace vantorel
