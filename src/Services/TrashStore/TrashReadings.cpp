/*
 * Turns a list of Trash folders into one reading. readTrash lists each folder, sizes the ones with
 * entries in a single call and passes one reading per folder to combine; resolveMeasurement then
 * decides whether the total is conclusive. A second path finds what was put back: listOrigins maps
 * entries to the places they came from, reading new records through originOf, and restoredOrigins
 * compares an earlier map with a later one. Nothing is kept between calls, so the caller has to
 * hold the earlier map.
 */
#include "Services/TrashStore/TrashReadings.h"

#include <algorithm>
#include <fstream>
#include <cerrno>
#include <sys/stat.h>

#include "Platform/FileURL.h"
#include "Utilities/ByteCount.h"
#include "Utilities/FolderSizing.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::TrashReadings {

std::unordered_map<std::string, std::int64_t> defaultMeasureSizes(const std::vector<std::filesystem::path>& folders) {
    return FolderSizing::directorySizes(folders, FolderSizing::Split::fixed, false);
}

LocationListing listing(const std::filesystem::path& folder) {
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    std::filesystem::directory_iterator it(folder, error);
    // A failed increment sets the error and ends the loop, even halfway through the folder. The
    // entries gathered so far are then dropped, because a partial list would pass for a complete
    // one.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) entries.push_back(it->path());
    if (!error) return {LocationListing::Kind::entries, std::move(entries)};

    // Tells a folder that is not there from one that cannot be read. lstat does not follow links,
    // so a link whose target is gone still exists here and counts as failed, not missing.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return {LocationListing::Kind::missing, {}};
    return {isPermissionDenial(error) ? LocationListing::Kind::permissionDenied : LocationListing::Kind::failed, {}};
}

bool isPermissionDenial(std::error_code error) {
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

TrashReading combine(const std::vector<LocationReading>& readings) {
    using Kind = LocationReading::Kind;
    const auto any = [&](Kind kind) {
        return std::any_of(readings.begin(), readings.end(), [kind](const auto& r) { return r.kind == kind; });
    };
    // A denial outranks a plain failure, because resolveMeasurement turns only a denial into its
    // own answer. Either one discards what the other folders counted.
    if (any(Kind::permissionDenied)) return {TrashReading::Listing::permissionDenied, 0, std::nullopt};
    if (any(Kind::failed)) return {TrashReading::Listing::failed, 0, std::nullopt};

    TrashReading reading{TrashReading::Listing::counted, 0, std::int64_t{0}};
    // Missing folders add nothing. Two entries of 500 bytes and one entry of unknown size give 3
    // entries and no total: once reset, the total stays empty whatever the later folders hold.
    for (const auto& location : readings) {
        if (location.kind != Kind::counted) continue;
        reading.entries += location.entries;
        // One folder that could not be measured leaves the total unknown.
        if (!location.bytes) {
            reading.measuredBytes.reset();
        } else if (reading.measuredBytes) {
            reading.measuredBytes = ByteCount::sum(*reading.measuredBytes, *location.bytes);
        }
    }
    return reading;
}

TrashMeasurement resolveMeasurement(const TrashReading& reading) {
    using Kind = TrashMeasurement::Kind;
    if (reading.listing == TrashReading::Listing::permissionDenied) return {Kind::denied, 0};
    // combine leaves the bytes empty both for a failed listing and for a folder without a size, so
    // both cases end here.
    if (!reading.measuredBytes) return {Kind::inconclusive, 0};
    if (*reading.measuredBytes > 0) return {Kind::measured, *reading.measuredBytes};
    if (reading.listing == TrashReading::Listing::failed) return {Kind::inconclusive, 0};
    // Entries that measure nothing mean the measurement is not to be trusted yet.
    if (reading.entries != 0) return {Kind::inconclusive, 0};
    // Zero is conclusive only with no entries at all. Folders that are all missing or empty arrive
    // here, as does an empty list of folders.
    return {Kind::measured, 0};
}

TrashReading readTrash(const std::vector<std::filesystem::path>& folders, const MeasureSizes& measureSizes,
                       const ListFolder& list) {
    // One listing per folder in the same order, so that index i names the same folder in both
    // vectors further down.
    std::vector<LocationListing> listings;
    std::vector<std::filesystem::path> measurable;
    for (const auto& folder : folders) {
        listings.push_back(list(folder));
        if (listings.back().kind == LocationListing::Kind::entries && !listings.back().entries.empty())
            measurable.push_back(folder);
    }
    // Without a measuring function the map stays empty, and a folder with entries then reads as
    // unmeasured, not as zero bytes.
    const auto sizes = measurable.empty() || !measureSizes ? std::unordered_map<std::string, std::int64_t>{}
                                                           : measureSizes(measurable);

    std::vector<LocationReading> readings;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const auto& folderListing = listings[i];
        switch (folderListing.kind) {
        case LocationListing::Kind::missing:
            readings.push_back(LocationReading::of(LocationReading::Kind::missing));
            break;
        case LocationListing::Kind::permissionDenied:
            readings.push_back(LocationReading::of(LocationReading::Kind::permissionDenied));
            break;
        case LocationListing::Kind::failed:
            readings.push_back(LocationReading::of(LocationReading::Kind::failed));
            break;
        case LocationListing::Kind::entries: {
            const int count = static_cast<int>(folderListing.entries.size());
            // An empty folder was never sent for measuring, so its zero is set here; a lookup
            // would find nothing and make the whole total unknown.
            if (count == 0) {
                readings.push_back(LocationReading::counted(0, 0));
                break;
            }
            const auto found = sizes.find(standardizedPath(folders[i]));
            readings.push_back(LocationReading::counted(
                count, found == sizes.end() ? std::nullopt : std::optional<std::int64_t>(found->second)));
            break;
        }
        }
    }
    return combine(readings);
}

std::optional<std::string> originOf(const std::filesystem::path& entry) {
    // For "/mnt/d/.Trash-1000/files/a.txt" this is "/mnt/d/.Trash-1000", and the record read is
    // "info/a.txt.trashinfo" inside it.
    const auto trash = entry.parent_path().parent_path();
    std::ifstream info(trash / "info" / (entry.filename().string() + ".trashinfo"));
    if (!info) return std::nullopt;
    for (std::string line; std::getline(info, line);) {
        // getline keeps the carriage return of a CRLF line, which would otherwise become part of
        // the path.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.starts_with("Path=")) continue;
        // The record keeps the path percent-encoded, as a file URL does.
        const auto recorded = std::string_view(line).substr(5);
        const bool absolute = recorded.starts_with('/');
        // A relative path is decoded as if it were absolute, since a file URL needs the leading
        // slash; the slash is taken off again below.
        const auto decoded = FileURL::pathText("file:///" + std::string(absolute ? recorded.substr(1) : recorded));
        if (!decoded || *decoded == "/") return std::nullopt;
        if (absolute) return standardizedPath(*decoded);
        // A volume's trash ("$topdir/.Trash-$uid" or "$topdir/.Trash/$uid")
        // may record paths relative to the volume's top folder.
        auto top = trash.parent_path();
        if (top.filename() == ".Trash") top = top.parent_path();
        // Appending a path that starts with a slash would replace the top folder.
        // "Path=docs/a.txt" decodes to "/docs/a.txt", becomes "docs/a.txt" and gives
        // "/mnt/d/docs/a.txt" for a top folder of "/mnt/d".
        const auto path = decoded->substr(1);
        return standardizedPath(top / path);
    }
    return std::nullopt;
}

std::optional<Origins> listOrigins(const std::vector<std::filesystem::path>& folders, const ListFolder& list,
                                   const Origins& known) {
    Origins origins;
    for (const auto& folder : folders) {
        const auto listed = list(folder);
        // A missing folder holds no entries, so whatever it held before counts as gone; it does
        // not spoil the listing as a failure does.
        if (listed.kind == LocationListing::Kind::missing) continue;
        if (listed.kind != LocationListing::Kind::entries) return std::nullopt;
        for (const auto& entry : listed.entries) {
            auto key = standardizedPath(entry);
            const auto found = known.find(key);
            // An empty known origin is not reused: the record is tried again on each listing, in
            // case it can be read by now.
            auto origin = found != known.end() && !found->second.empty() ? found->second
                                                                         : originOf(entry).value_or(std::string());
            origins.emplace(std::move(key), std::move(origin));
        }
    }
    return origins;
}

std::vector<std::string> restoredOrigins(const std::map<std::string, std::string>& before,
                                         const std::map<std::string, std::string>& now) {
    std::vector<std::string> restored;
    for (const auto& [entry, origin] : before) {
        // An entry without a known origin cannot be checked, and one still listed has not left.
        if (origin.empty() || now.contains(entry)) continue;
        struct stat info {};
        // Separates putting back from deleting for good: an entry that left counts only if
        // something is at its origin now. lstat also accepts a link whose target is gone.
        if (::lstat(origin.c_str(), &info) == 0) restored.push_back(origin);
    }
    return restored;
}

}  // namespace vantorel::TrashReadings
