#pragma once

// The state of one pass of the deleter; private to the deleter's sources.

#include <exception>
#include <functional>
#include <map>
#include <optional>

#include "Services/Deletion/FileDeleter.h"
#include "Platform/Log.h"
#include "Utilities/ByteCount.h"
#include "Utilities/FolderSizing.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/Uuid.h"

namespace vantorel {

struct FileDeleter::Run : FileDeleter::Accumulators {
    explicit Run(std::function<bool()> probe) : fullDiskAccessProbe_(std::move(probe)) {}

    std::int64_t bytesRemovedDirectly = 0;
    std::vector<SkippedDeletionItem> skippedItems;
    std::vector<KeptRuntimeDownload> keptRuntimeDownloads;
    std::vector<std::string> alreadyGonePaths;
    std::optional<VolumeCapacity> capacityBefore;

    // Asked the first time a failure needs it, then kept for the run.
    bool fullDiskAccess() {
        if (!fullDiskAccess_) fullDiskAccess_ = fullDiskAccessProbe_ && fullDiskAccessProbe_();
        return *fullDiskAccess_;
    }

    // An item whose handling threw: a failure like any other.
    void recordUnexpectedFailure(const std::filesystem::path& url, const FileDeleter::NameMap& names,
                                 const FileDeleter::SizeMap& sizes, DeletionRoute route, const std::exception& error);

    // The report: capacity read after the last removal, then the time.
    DeletionReport finish(const std::filesystem::path& home) {
        DeletionReport report;
        report.capacityAfter = VolumeCapacityReader::read(home);
        report.timestamp = Clock::shared()->now();
        report.id = makeUuidString();
        report.bytesMovedToTrash = bytesMovedToTrash;
        report.bytesRemovedDirectly = bytesRemovedDirectly;
        report.deletedItems = std::move(deletedItems);
        report.failedItems = std::move(failedItems);
        report.skippedItems = std::move(skippedItems);
        report.capacityBefore = capacityBefore;
        report.ownershipWarningPaths = std::move(ownershipWarningPaths);
        report.keptRuntimeDownloads = std::move(keptRuntimeDownloads);
        report.alreadyGonePaths = std::move(alreadyGonePaths);
        return report;
    }

private:
    std::function<bool()> fullDiskAccessProbe_;
    std::optional<bool> fullDiskAccess_;
};

template <typename Value>
std::optional<Value> lookup(const std::map<std::string, Value>& map, const std::string& key);

inline void FileDeleter::Run::recordUnexpectedFailure(const std::filesystem::path& url,
                                                      const FileDeleter::NameMap& names,
                                                      const FileDeleter::SizeMap& sizes, DeletionRoute route,
                                                      const std::exception& error) {
    const std::string key = standardizedPath(url);
    logf("deletion", "failed to delete {} \u2014 {}", url.string(), error.what());
    failedItems.push_back(FailedDeletionItem::make(url.string(), lookup(names, key), CleanFailureReason::unknown,
                                                   lookup(sizes, key).value_or(0), route));
}

template <typename Value>
std::optional<Value> lookup(const std::map<std::string, Value>& map, const std::string& key) {
    const auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

// The helper's answer; a mover that throws counts as a helper out of reach.
inline PrivilegedMoveResult askPrivilegedMover(const PrivilegedUninstall::Mover& mover,
                                               const std::vector<std::filesystem::path>& urls) {
    try {
        return mover(urls);
    } catch (const std::exception& error) {
        logf("deletion", "privileged move failed \u2014 {}", error.what());
        return PrivilegedMoveResult::unavailable(urls);
    }
}

// Where the user's exclusions leave an item (a standardized path): free to
// go, excluded itself (or inside an excluded folder), or holding an excluded
// path somewhere inside. Exclusions are kept by real path, so the item's
// links are resolved before it is compared.
enum class ExclusionReach { none, excluded, holdsExcluded };

inline ExclusionReach exclusionReach(const ScanExclusions& exclusions, const std::string& standardized) {
    if (exclusions.keys.empty()) return ExclusionReach::none;
    const std::string real = resolvedPath(standardized);
    if (exclusions.covers(real)) return ExclusionReach::excluded;
    return exclusions.keysInside(real).empty() ? ExclusionReach::none : ExclusionReach::holdsExcluded;
}

// The size the caller knows, when it is a size at all (a negative or
// impossibly large figure is not one).
inline std::optional<std::int64_t> knownSize(const FileDeleter::SizeMap& expected, const std::string& lookupPath) {
    const auto known = lookup(expected, lookupPath);
    if (known && !ByteCount::isSize(*known)) return std::nullopt;
    return known;
}

// The size known from the scan; only without one is the item measured
// (never spending a measuring run on what the caller already knows).
inline std::int64_t expectedOrMeasuredSize(const FileDeleter::SizeMap& expected, const std::string& lookupPath) {
    if (const auto known = knownSize(expected, lookupPath)) return *known;
    return FolderSizing::directoryByteSizeIfMeasurable(std::filesystem::path(lookupPath)).value_or(0);
}

// What a folder holds right before it moves, as the scans measure it: the
// credit is what actually moved, never a figure from a scan the folder has
// since outgrown or lost to another cleanup. A folder that cannot be
// measured now, and any other item, keeps the size the caller knew, else is
// measured.
inline std::int64_t sizeAtTheMove(const FileDeleter::SizeMap& expected, const std::string& lookupPath) {
    const std::filesystem::path path(lookupPath);
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, error)))
        if (const auto measured = FolderSizing::directoryByteSizeIfMeasurable(path)) return *measured;
    return expectedOrMeasuredSize(expected, lookupPath);
}

// Bytes credited to a removed simulator runtime: the settled gain when
// there is one; the listed size only when nothing else can hold the space
// (the download went and it was not a legacy image).
inline std::int64_t runtimeRemovedBytes(std::int64_t listed, const VolumeCapacityReader::SettledGain& freed,
                                        const RuntimeDownloadAfterRemoval& download, bool isLegacyImage) {
    using Gain = VolumeCapacityReader::SettledGain::Kind;
    switch (freed.kind) {
    case Gain::gained:
        return freed.bytes;
    case Gain::belowNoiseFloor:
        return 0;
    case Gain::unknown:
        break;
    }
    return download.kind == RuntimeDownloadAfterRemoval::Kind::notKept && !isLegacyImage ? listed : 0;
}

}  // namespace vantorel
