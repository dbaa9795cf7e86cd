#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Models/GitWorktreeStatus.h"
#include "Models/PathText.h"
#include "Models/ReinstallSafetyStatus.h"
#include "Models/SafetyInfo.h"
#include "Platform/Clock.h"

namespace vantorel {

// One folder (or file) of a junk finding. A new size makes a new value.
struct CacheLocation {
    PathText path;          // as the scanner found it, not standardized
    int64_t sizeBytes = 0;  // 0 until the size phase measured it
    Date lastModified{};
    std::string folderName;  // the name the location was identified by

    bool operator==(const CacheLocation&) const = default;
};

// One junk finding: a single folder known only by its path, or every folder
// one explanation record explains, shown and cleaned as one row.
class CacheItem {
public:
    // A new finding of one location; the scanner's initializer. The `id` is
    // "def:" + key, or "path:" + the standardized path without a key.
    CacheItem(std::optional<std::string> definitionKey, CacheLocation location, std::string appName, bool isSelected,
              SafetyInfo safetyInfo, ReinstallSafetyStatus reinstallSafety = ReinstallSafetyStatus::notApplicable,
              GitWorktreeStatus gitStatus = GitWorktreeStatus::unknown);

    // A merged finding of several locations sharing one definition key.
    CacheItem(std::string definitionKey, std::vector<CacheLocation> locations, std::string appName, bool isSelected,
              SafetyInfo safetyInfo, ReinstallSafetyStatus reinstallSafety = ReinstallSafetyStatus::notApplicable,
              GitWorktreeStatus gitStatus = GitWorktreeStatus::unknown);

    // The scanner's initializer, unselected, for a location whose
    // standardized path (`standardizedPath` of its path) the caller has at
    // hand: a scan keys every finding by it before it makes the row.
    static CacheItem found(std::optional<std::string> definitionKey, CacheLocation location,
                           std::string standardizedPath, std::string appName, SafetyInfo safetyInfo);

    // A finding read back from the last-scan file: the standardized paths are
    // kept as stored and the finding is never selected. The caller gives at
    // least one standardized path.
    static CacheItem restoring(std::optional<std::string> definitionKey, std::vector<CacheLocation> locations,
                               std::vector<std::string> standardizedPaths, std::string appName, SafetyInfo safetyInfo,
                               ReinstallSafetyStatus reinstallSafety, GitWorktreeStatus gitStatus);

    // Changeable fields.
    std::string appName;
    bool isSelected = false;
    SafetyInfo safetyInfo;
    ReinstallSafetyStatus reinstallSafety = ReinstallSafetyStatus::notApplicable;
    GitWorktreeStatus gitStatus = GitWorktreeStatus::unknown;

    // Fixed fields.
    const std::optional<std::string>& definitionKey() const { return fixed().definitionKey; }
    const std::vector<CacheLocation>& locations() const { return fixed().locations; }
    const std::string& id() const { return fixed().id; }
    const std::vector<std::string>& standardizedPaths() const { return fixed().standardizedPaths; }
    // std::hash of each standardized path, so large lists are matched against
    // a set of paths without reading every path.
    const std::vector<std::size_t>& standardizedPathHashes() const { return fixed().pathHashes; }
    // std::hash of every folder that holds one of the standardized paths,
    // the root aside, each once: a pass asking whether a folder taken away
    // takes this finding along reads none of its paths while no hash fits.
    // A finding trimmed where it stands may keep the folders of the places
    // it lost.
    const std::vector<std::size_t>& enclosingFolderHashes() const { return fixed().folderHashes; }

    // Derived values. `path` and `bundleID` read the first location.
    std::vector<std::filesystem::path> paths() const;
    const PathText& path() const;
    const std::string& bundleID() const;
    int64_t sizeBytes() const { return fixed().sizeBytes; }
    // The newest location date; the distant past without locations.
    Date lastModified() const;
    std::string formattedSize() const;

    // A copy with other locations and the same changeable fields. A keyed
    // finding keeps every location and its id; a path-only finding keeps the
    // first location only and takes its id from it.
    CacheItem withLocations(std::vector<CacheLocation> locations) const;
    // Keeps only the locations at these positions (ascending), with their
    // standardized paths as they are; the changeable fields stay.
    void keepOnlyLocationsAt(const std::vector<std::size_t>& positions);
    // The same without copying a folder, for a keyed finding whose folders no
    // row shares but `mirror`: a copy that shows this very row and takes its
    // new value right after, which then reads the new folders at once. False,
    // with nothing changed, when the folders are shared more widely.
    bool keepOnlyLocationsInPlace(const std::vector<std::size_t>& positions, const CacheItem* mirror);

    bool operator==(const CacheItem& other) const;

private:
    struct Derive {};
    CacheItem() = default;
    // Derives the standardized paths and the id from the key and locations.
    CacheItem(std::optional<std::string> definitionKey, std::vector<CacheLocation> locations, std::string appName,
              bool isSelected, SafetyInfo safetyInfo, ReinstallSafetyStatus reinstallSafety,
              GitWorktreeStatus gitStatus, Derive);

    // The fixed fields never change after construction, so copies share
    // them: result lists of tens of thousands of rows are copied whole on
    // every publication, and the folders are most of a row.
    struct Fixed {
        std::optional<std::string> definitionKey;
        std::vector<CacheLocation> locations;
        std::string id;
        std::vector<std::string> standardizedPaths;
        std::vector<std::size_t> pathHashes;
        std::vector<std::size_t> folderHashes;
        int64_t sizeBytes = 0;
    };
    // Read for every row of a long list's pass, so it is inlined.
    const Fixed& fixed() const { return fixed_ ? *fixed_ : noFixed(); }
    // Only a moved-from row has none.
    static const Fixed& noFixed();
    static std::shared_ptr<const Fixed> makeFixed(std::optional<std::string> definitionKey,
                                                  std::vector<CacheLocation> locations,
                                                  std::vector<std::string> standardizedPaths);

    std::shared_ptr<const Fixed> fixed_;
};

}  // namespace vantorel

template <>
struct std::hash<vantorel::CacheLocation> {
    std::size_t operator()(const vantorel::CacheLocation& location) const noexcept;
};

template <>
struct std::hash<vantorel::CacheItem> {
    std::size_t operator()(const vantorel::CacheItem& item) const noexcept;
};
