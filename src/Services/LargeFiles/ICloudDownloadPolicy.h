#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Platform/Clock.h"

namespace vantorel {

// Everything the "Keep Only in iCloud" rules need about one file, read at
// one moment.
struct ICloudDownloadState {
    bool isRegularFile = false;
    bool isUbiquitous = false;
    bool isUploaded = false;
    bool hasConflicts = false;
    bool isDownloadedAndCurrent = false;
    int64_t allocatedBytes = 0;
    bool isSystemRemovable = false;
    std::optional<Date> modified;
    bool hasOtherLinks = false;

    // The item itself (a final link not followed); none when it cannot be
    // examined. Cloud values that cannot be read count as absent.
    static std::optional<ICloudDownloadState> read(const std::filesystem::path& file);

    bool operator==(const ICloudDownloadState&) const = default;
};

// The verdict on removing a file's local copy, in rule order.
enum class ICloudDownloadDecision {
    evictable,
    outOfScope,
    notRegularFile,
    linkedElsewhere,
    notInICloud,
    syncConflict,
    notUploaded,
    notDownloaded,
    keptOnDevice,
    recentlyChanged,
};

// The sentence that explains a refusal (a localisation key; empty for
// `evictable`).
std::string skipReasonKey(ICloudDownloadDecision decision);

namespace ICloudDownloadPolicy {

using StateReader = std::function<std::optional<ICloudDownloadState>(const std::filesystem::path&)>;

struct Evaluation {
    ICloudDownloadDecision decision = ICloudDownloadDecision::outOfScope;
    std::optional<ICloudDownloadState> state;
};

// Strictly inside iCloud Drive or a large-file scan root, and not below a
// hidden, excluded or bundle folder.
bool isInScope(const std::filesystem::path& file, const std::filesystem::path& home);
ICloudDownloadDecision decision(const std::optional<ICloudDownloadState>& state, Date now);
// Out of scope without reading the file; otherwise the decision on its
// state read now.
Evaluation evaluate(const std::filesystem::path& file, const std::filesystem::path& home, Date now,
                    const StateReader& readState = ICloudDownloadState::read);

}  // namespace ICloudDownloadPolicy
}  // namespace vantorel
