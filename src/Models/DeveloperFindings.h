#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Models/GitWorktreeStatus.h"
#include "Models/PathText.h"
#include "Models/PlaceHashes.h"
#include "Models/ProjectKinds.h"
#include "Models/ReinstallSafetyStatus.h"
#include "Models/SafetyInfo.h"
#include "Platform/Clock.h"

// The findings of the developer scan: tool and cache rows, simulator devices
// and runtimes, projects with their rebuildable folders, and the events the
// developer streams carry. Plain values; the scanners that fill them and the
// rules that judge them live with the developer scan engine.
namespace vantorel {

// One removable folder of a project; identified by the path text of `path`.
struct ProjectCacheArtifact {
    DeletableArtifactKind kind = DeletableArtifactKind::nodeModules;
    PathText path;
    PathText projectRoot;
    int64_t sizeBytes = 0;
    Date lastModified{};
    bool isSelected = false;
    SafetyInfo safetyInfo;
    ReinstallSafetyStatus reinstallSafety = ReinstallSafetyStatus::notApplicable;
    GitWorktreeStatus gitStatus = GitWorktreeStatus::unknown;
    std::optional<ProjectCheckFirstReason> checkFirstReason;

    std::string id() const { return path.string(); }
    bool operator==(const ProjectCacheArtifact&) const = default;
};

// One project folder with its artefacts; identified by the path text of `rootPath`.
struct ProjectGroup {
    std::string displayName;
    PathText rootPath;
    std::vector<ProjectType> inferredTypes;
    std::vector<ProjectCacheArtifact> artifacts;
    // The hashes of the artefacts' places, in their order, once made.
    PlaceHashes artifactPlaceHashes{};

    std::string id() const { return rootPath.string(); }
    int64_t totalBytes() const;
    // Makes `artifactPlaceHashes` over the artefacts as they are now; where
    // a group is made, and again whenever its artefacts change.
    void hashArtifactPlaces();
    bool operator==(const ProjectGroup&) const = default;
};

// One developer-tool or developer-cache row. Rows with the same definition
// key and the same set of folders have the same id, whatever the order.
struct DevTool {
    std::string definitionKey;
    std::string toolName;
    std::vector<std::filesystem::path> paths;
    int64_t sizeBytes = 0;
    std::map<std::string, int64_t> pathSizeBytesByPath;  // by standardized path
    Date lastModified = distantPast();
    bool isSelected = false;
    bool isDetected = false;
    SafetyInfo safetyInfo;
    ReinstallSafetyStatus reinstallSafety = ReinstallSafetyStatus::notApplicable;
    std::string id;
    std::vector<std::string> standardizedPaths;
    // The hashes of `standardizedPaths`, once made; `make` makes them.
    PlaceHashes placeHashes{};

    // A row over `paths`, with the standardized paths, their hashes and the
    // id derived.
    static DevTool make(std::string definitionKey, std::string toolName, std::vector<std::filesystem::path> paths,
                        int64_t sizeBytes, std::map<std::string, int64_t> pathSizeBytesByPath, Date lastModified,
                        bool isSelected, bool isDetected, SafetyInfo safetyInfo, ReinstallSafetyStatus reinstallSafety);

    // "dev:" + key + ":" + the standardized paths sorted ascending, joined by "|".
    static std::string makeID(const std::string& definitionKey, std::vector<std::string> standardizedPaths);

    // Where a user safety override of the row is stored.
    std::optional<std::filesystem::path> primaryOverridePath() const;
    bool operator==(const DevTool&) const = default;
};

// One simulator device; `id` is its UDID.
struct SimulatorDevice {
    std::string id;
    std::string deviceName;
    std::string runtimeVersion;
    bool isAvailable = true;
    std::optional<Date> lastBootedAt;
    std::optional<int64_t> sizeOnDisk;  // absent until measured
    std::filesystem::path folderURL;
    bool isSelected = false;
    SafetyInfo safetyInfo;

    bool operator==(const SimulatorDevice&) const = default;
};

// One simulator runtime image; `id` is the image identifier the simulator
// tool lists it under, which is also the key of runtime exclusions.
struct SimulatorRuntime {
    std::string id;
    std::string runtimeIdentifier;
    std::string platformName;
    std::string version;
    std::string build;
    std::string kind;
    std::string state;
    int64_t sizeBytes = 0;
    std::optional<Date> lastUsedAt;
    std::optional<int> deviceCount;
    std::filesystem::path locationURL;
    SafetyInfo safetyInfo;

    bool operator==(const SimulatorRuntime&) const = default;
};

// A runtime the user excluded from scans, as its exclusion file keeps it.
struct ExcludedSimulatorRuntimeEntry {
    std::string imageID;
    std::string build;
    std::string displayName;
    int64_t sizeBytes = 0;
    Date dateAdded{};

    bool operator==(const ExcludedSimulatorRuntimeEntry&) const = default;
};

// The events of the developer-tool and project streams.
namespace DeveloperScanEvents {
struct DevToolFound {
    DevTool tool;
    bool operator==(const DevToolFound&) const = default;
};
struct DevToolSizeResolved {
    std::string id;
    std::map<std::string, int64_t> pathSizeBytesByPath;
    int64_t sizeBytes = 0;
    Date lastModified{};
    bool operator==(const DevToolSizeResolved&) const = default;
};
struct ProjectGroupFound {
    ProjectGroup group;
    bool operator==(const ProjectGroupFound&) const = default;
};
struct SimulatorFound {
    SimulatorDevice device;
    bool operator==(const SimulatorFound&) const = default;
};
struct SimulatorSizeResolved {
    std::string id;
    int64_t sizeBytes = 0;
    bool operator==(const SimulatorSizeResolved&) const = default;
};
struct RunningSimulatorsFound {
    std::vector<SimulatorDevice> devices;
    bool operator==(const RunningSimulatorsFound&) const = default;
};
struct SimulatorRuntimeFound {
    SimulatorRuntime runtime;
    bool operator==(const SimulatorRuntimeFound&) const = default;
};
}  // namespace DeveloperScanEvents

using DeveloperScanEvent =
    std::variant<DeveloperScanEvents::DevToolFound, DeveloperScanEvents::DevToolSizeResolved,
                 DeveloperScanEvents::ProjectGroupFound, DeveloperScanEvents::SimulatorFound,
                 DeveloperScanEvents::SimulatorSizeResolved, DeveloperScanEvents::RunningSimulatorsFound,
                 DeveloperScanEvents::SimulatorRuntimeFound>;

}  // namespace vantorel
