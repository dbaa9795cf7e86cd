#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/LastScanRows.h"
#include "Models/PathText.h"
#include "Models/SafetyInfo.h"
#include "Services/Safety/ProtectedLocations.h"

// The findings of the last scan as plain records, and the one file that
// keeps them ("last-scan.json"). The format is strict: a value of the wrong
// type, a missing member, a bad URL, UUID or safety level anywhere makes the
// whole file unreadable, so a damaged file never shows half its rows. Only
// optional members tolerate absence (and JSON null); unknown members are
// ignored. A known member named twice in the file's object or in a section's
// makes the file unreadable. Enumerations of other areas are kept as their names and judged
// when a row becomes a finding again (SavedRows.h).
//
// Dates are seconds since 2001-01-01 00:00:00 UTC held as doubles, exactly as
// written, so a record reads back equal to itself. URLs are held as the
// paths of their file URLs.
namespace vantorel {

// "appCaches", "devTools", ...: the section's member name in the file.
std::string_view rawValue(LastScanSection section);
std::optional<LastScanSection> lastScanSectionFromRawValue(std::string_view raw);

struct SavedSafety {
    SafetyLevel level = SafetyLevel::unknown;
    SharedText headline;
    SharedText explanation;
    SharedText recoverySteps;
    std::optional<std::string> reinstallCommand;

    bool operator==(const SavedSafety&) const = default;
};

struct SavedCacheItem {
    struct Location {
        PathText path;
        std::string standardizedPath;
        int64_t sizeBytes = 0;
        double lastModified = 0;
        std::string folderName;
        bool operator==(const Location&) const = default;
    };
    std::optional<std::string> definitionKey;
    std::vector<Location> locations;
    std::string appName;
    SavedSafety safety;
    std::string reinstallSafety;
    std::string gitStatus;

    bool operator==(const SavedCacheItem&) const = default;
};

struct SavedDevTool {
    std::string definitionKey;
    std::string toolName;
    std::vector<std::filesystem::path> paths;
    std::vector<std::string> standardizedPaths;
    int64_t sizeBytes = 0;
    std::map<std::string, int64_t> pathSizeBytesByPath;
    double lastModified = 0;
    bool isDetected = true;
    SavedSafety safety;
    std::string reinstallSafety;

    bool operator==(const SavedDevTool&) const = default;
};

struct SavedSimulatorDevice {
    std::string id;  // a UUID in upper case
    std::string deviceName;
    std::string runtimeVersion;
    bool isAvailable = true;
    std::optional<double> lastBootedAt;
    std::optional<int64_t> sizeOnDisk;
    std::filesystem::path folderURL;
    SavedSafety safety;

    bool operator==(const SavedSimulatorDevice&) const = default;
};

struct SavedSimulatorRuntime {
    std::string id;
    std::string runtimeIdentifier;
    std::string platformName;
    std::string version;
    std::string build;
    std::string kind;
    std::string state;
    int64_t sizeBytes = 0;
    std::optional<double> lastUsedAt;
    std::optional<int64_t> deviceCount;
    std::filesystem::path locationURL;
    SavedSafety safety;

    bool operator==(const SavedSimulatorRuntime&) const = default;
};

struct SavedProjectGroup {
    struct Artifact {
        std::string kind;
        PathText path;
        PathText projectRoot;
        int64_t sizeBytes = 0;
        double lastModified = 0;
        SavedSafety safety;
        std::string reinstallSafety;
        std::string gitStatus;
        std::optional<std::string> checkFirstReason;
        bool operator==(const Artifact&) const = default;
    };
    std::string displayName;
    PathText rootPath;
    std::vector<std::string> inferredTypes;
    std::vector<Artifact> artifacts;

    bool operator==(const SavedProjectGroup&) const = default;
};

struct SavedInstalledApp {
    std::string name;
    std::filesystem::path bundleURL;
    std::optional<std::string> bundleID;
    int64_t bundleSizeBytes = 0;
    std::optional<double> lastOpened;
    std::optional<std::string> caskToken;
    std::optional<std::filesystem::path> caskPrefix;
    std::optional<int64_t> removableBytes;

    bool operator==(const SavedInstalledApp&) const = default;
};

struct SavedLeftover {
    std::filesystem::path path;
    int64_t sizeBytes = 0;
    std::string category;
    SavedSafety safety;
    std::string matchReason;
    std::optional<std::string> keptForApp;
    double lastModified = 0;
    std::vector<std::string> ownerBundleIDs;

    bool operator==(const SavedLeftover&) const = default;
};

// One section: when its list was last completed, and its rows in list order.
template <typename Row>
struct SavedSection {
    double savedAt = 0;
    std::vector<Row> rows;

    bool operator==(const SavedSection&) const = default;
};

// The whole file. An absent section holds nothing; a present empty one was
// saved empty, and replaces what was stored for it.
struct LastScanSnapshot {
    static constexpr int64_t currentVersion = 1;

    int64_t version = currentVersion;
    std::string appBuild;
    std::optional<SavedSection<SavedCacheItem>> appCaches;
    std::optional<SavedSection<SavedDevTool>> devTools;
    std::optional<SavedSection<SavedSimulatorDevice>> simulators;
    std::optional<SavedSection<SavedSimulatorRuntime>> runtimes;
    std::optional<SavedSection<SavedProjectGroup>> projects;
    std::optional<SavedSection<SavedInstalledApp>> apps;
    std::optional<SavedSection<SavedLeftover>> leftovers;

    bool operator==(const LastScanSnapshot&) const = default;

    // Whether the section is present.
    bool holds(LastScanSection section) const;
    // Takes the section, present or absent, from the other snapshot.
    void replaceSection(LastScanSection section, const LastScanSnapshot& from);

    // Removes the rows whose URLs the test holds for, given each URL's path
    // text: a cache item loses the matching folders and goes with its last
    // one; a tool goes when any of its paths matches; a project goes when its
    // root matches, else loses the matching artefacts and goes with its last
    // one. Sections stay present, with their save dates, however many rows
    // go.
    void removeRows(const std::function<bool(const std::string&)>& matches);

    // Whether a row at this URL may be written: never when it lies in, or
    // leads through a link into, a place that needs Full Disk Access, even
    // when that access is granted; never for a relative path, which no file
    // URL can hold.
    static bool isWritable(const std::filesystem::path& url, const std::filesystem::path& home);
    // The same, with the home's protected places prepared once for a pass.
    static bool isWritable(const std::string& url, const ProtectedLocations::ReadabilityCheck& check);

    // The build stamp written with every snapshot: the stamp this binary was
    // built with (version and commit), "unknown" when it has none.
    static std::string currentAppBuild();
    // The stamp from a bundle's version: the text unchanged (even empty),
    // "unknown" when there is none.
    static std::string currentAppBuild(const std::optional<std::string>& bundleVersion);
};

// The bytes of the file: compact JSON, "/" unescaped, members in field
// order, optional members left out when empty. None when a date is not a
// finite number.
std::optional<std::string> encodeLastScan(const LastScanSnapshot& snapshot);

// The snapshot the bytes hold, or none when anything in them is unreadable.
std::optional<LastScanSnapshot> decodeLastScan(std::string_view json);
// The same for a file; `existed` tells whether there was a file to read.
std::optional<LastScanSnapshot> decodeLastScanFile(const std::filesystem::path& file, bool* existed = nullptr);

}  // namespace vantorel
