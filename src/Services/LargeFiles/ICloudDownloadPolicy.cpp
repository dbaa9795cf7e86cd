/*
 * Judges whether a file's local copy may be given up in favour of its iCloud copy. evaluate checks
 * the path against the allowed folders first, then passes the state from its reader to decision,
 * which looks only at that state and the given time. The state is a snapshot that goes stale, so a
 * caller that acts on the verdict later has to evaluate again. skipReasonKey turns a refusal into
 * its sentence.
 */
#include "Services/LargeFiles/ICloudDownloadPolicy.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/CloudItemState.h"
#include "Platform/FileDate.h"
#include "Services/LargeFiles/LargeFileScanPolicy.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

namespace {

// A file that holds no data at all has no local copy, whatever blocks its
// attributes still take.
bool holdsNoData(const std::string& path) {
    // O_NOFOLLOW and O_NONBLOCK keep the open from following a final link or waiting on a pipe,
    // should the item have been replaced since lstat looked at it.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return false;
    // Seeking to the first data from offset 0 fails with ENXIO when there is none, so a
    // zero-length file counts as empty too. Other errors count as having data. errno is tested
    // before close can overwrite it.
    const bool empty = ::lseek(descriptor, 0, SEEK_DATA) < 0 && errno == ENXIO;
    ::close(descriptor);
    return empty;
}

}  // namespace

std::optional<ICloudDownloadState> ICloudDownloadState::read(const std::filesystem::path& file) {
    const std::string path = standardizedPath(file);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    ICloudDownloadState state;
    state.isRegularFile = S_ISREG(status.st_mode);
    state.hasOtherLinks = state.isRegularFile && status.st_nlink > 1;
    state.isSystemRemovable = state.isRegularFile && CloudItemState::hasSystemRemovableFlag(path);
    // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks make
    // 4096 bytes.
    state.allocatedBytes = static_cast<int64_t>(status.st_blocks) * 512;
    state.modified = fileDate(status.st_mtim);
    if (const auto cloud = CloudItemState::read(path)) {
        state.isUbiquitous = cloud->isUbiquitous;
        state.isUploaded = cloud->isUploaded;
        state.hasConflicts = cloud->hasConflicts;
        state.isDownloadedAndCurrent = cloud->downloadingStatus == "current";
        // Zero here makes decision answer notDownloaded for a file that still has blocks but no
        // data.
        if (state.isUbiquitous && state.isRegularFile && holdsNoData(path)) state.allocatedBytes = 0;
    }
    return state;
}

std::string skipReasonKey(ICloudDownloadDecision decision) {
    switch (decision) {
    case ICloudDownloadDecision::evictable:
        return "";
    case ICloudDownloadDecision::outOfScope:
    case ICloudDownloadDecision::notRegularFile:
        return "Brisklet can't keep this file only in iCloud.";
    case ICloudDownloadDecision::linkedElsewhere:
        return "This file is also linked from another place on this Mac.";
    case ICloudDownloadDecision::notInICloud:
        return "This file isn't stored in iCloud.";
    case ICloudDownloadDecision::syncConflict:
        return "This file has a sync conflict. Resolve it in Finder first.";
    case ICloudDownloadDecision::notUploaded:
        return "This file isn't fully uploaded to iCloud yet.";
    case ICloudDownloadDecision::notDownloaded:
        return "This file isn't downloaded on this Mac.";
    case ICloudDownloadDecision::keptOnDevice:
        return "macOS is keeping this file on this Mac, for example because it's set to Keep Downloaded.";
    case ICloudDownloadDecision::recentlyChanged:
        break;
    }
    return "This file changed in the last few minutes and may still be syncing.";
}

namespace ICloudDownloadPolicy {

bool isInScope(const std::filesystem::path& file, const std::filesystem::path& home) {
    const std::string path = standardizedPath(file);
    if (LargeFileScanPolicy::isInsideExcludedDirectory(path, home)) return false;
    if (PathContainment::isInside(path, standardizedPath(LargeFileScanPolicy::iCloudDriveRoot(home)))) return true;
    for (const auto& root : LargeFileScanPolicy::scanRoots(home))
        if (PathContainment::isInside(path, standardizedPath(root))) return true;
    return false;
}

ICloudDownloadDecision decision(const std::optional<ICloudDownloadState>& state, Date now) {
    using enum ICloudDownloadDecision;
    // The first failing rule wins. An unreadable item and a folder get the same refusal, and the
    // later rules can rely on a regular file.
    if (!state || !state->isRegularFile) return notRegularFile;
    if (state->hasOtherLinks) return linkedElsewhere;
    if (!state->isUbiquitous) return notInICloud;
    if (state->hasConflicts) return syncConflict;
    if (!state->isUploaded) return notUploaded;
    if (!state->isDownloadedAndCurrent || state->allocatedBytes < 1) return notDownloaded;
    if (!state->isSystemRemovable) return keptOnDevice;
    // A missing date counts as recent, and so does one in the future, whose age is negative. An
    // age of exactly 300 seconds passes.
    if (!state->modified || now - *state->modified < std::chrono::seconds(300)) return recentlyChanged;
    return evictable;
}

Evaluation evaluate(const std::filesystem::path& file, const std::filesystem::path& home, Date now,
                    const StateReader& readState) {
    if (!isInScope(file, home)) return {ICloudDownloadDecision::outOfScope, std::nullopt};
    auto state = readState(file);
    // Braced initialisers run left to right, so decision has read the state before it is moved.
    return {decision(state, now), std::move(state)};
}

}  // namespace ICloudDownloadPolicy
}  // namespace vantorel
