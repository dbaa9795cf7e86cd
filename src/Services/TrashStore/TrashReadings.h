#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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

}  // namespace TrashReadings
}  // namespace vantorel
