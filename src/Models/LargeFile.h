#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Platform/Clock.h"

// The rows of the Large Files list and the small vocabularies that describe
// them, the filter a scan ran with, and what a scan reports. Plain values;
// the scanners that build them belong to the large-file engine.
namespace vantorel {

// The category chips, in chip order; the raw values are the case names.
enum class LargeFileCategory { video, audio, image, pdf, archive, document, aiModel, virtualMachine, other };

inline constexpr std::array<LargeFileCategory, 9> allLargeFileCategories{
    LargeFileCategory::video,   LargeFileCategory::audio,          LargeFileCategory::image,
    LargeFileCategory::pdf,     LargeFileCategory::archive,        LargeFileCategory::document,
    LargeFileCategory::aiModel, LargeFileCategory::virtualMachine, LargeFileCategory::other,
};

std::string_view rawValue(LargeFileCategory category);
std::optional<LargeFileCategory> largeFileCategoryFromRawValue(std::string_view raw);

enum class VirtualMachineApp { parallels, utm, vmwareFusion };

namespace AIModelScanPolicy {
// The model stores of other AI applications, in table order.
enum class Store {
    ollama,
    lmStudio,
    huggingFaceHub,
    swiftTransformers,
    huggingFaceAppCache,
    pyTorchHub,
    whisper,
    gpt4All,
    jan,
    diffusionBee,
    drawThings,
    looseWeights,
};
}  // namespace AIModelScanPolicy

// The special kind a row may carry as a badge.
namespace LargeFileKinds {
struct RestoreImage {
    bool operator==(const RestoreImage&) const = default;
};
struct VirtualMachine {
    VirtualMachineApp app = VirtualMachineApp::parallels;
    bool appInstalled = false;
    bool operator==(const VirtualMachine&) const = default;
};
struct UnfinishedDownload {
    bool operator==(const UnfinishedDownload&) const = default;
};
struct AIModel {
    AIModelScanPolicy::Store store = AIModelScanPolicy::Store::looseWeights;
    bool operator==(const AIModel&) const = default;
};
}  // namespace LargeFileKinds

using LargeFileKind = std::variant<LargeFileKinds::RestoreImage, LargeFileKinds::VirtualMachine,
                                   LargeFileKinds::UnfinishedDownload, LargeFileKinds::AIModel>;

// One row of the Large Files list, identified by `id` (the standardized path).
struct LargeFile {
    std::filesystem::path path;
    int64_t sizeBytes = 0;
    Date lastUsed{};
    LargeFileCategory category = LargeFileCategory::other;
    bool isSelected = false;
    std::optional<std::string> displayNameOverride;
    std::optional<std::string> sourceLabel;
    std::vector<std::filesystem::path> componentPaths;
    bool syncsWithICloud = false;
    bool canMoveToTrash = true;
    bool canRemoveDownload = false;
    std::optional<LargeFileKind> kind;
    std::string id;
    std::string searchHaystack;
    std::string locationLabel;

    bool operator==(const LargeFile&) const = default;
};

// The size and age filter in force: minimum megabytes and minimum days
// since last use. Coded as {"sizeMB": n, "ageDays": n}, both required.
struct LargeFileFilterSnapshot {
    int sizeMB = 100;
    int ageDays = 0;

    bool operator==(const LargeFileFilterSnapshot&) const = default;
};

void to_json(nlohmann::json& json, const LargeFileFilterSnapshot& filter);
void from_json(const nlohmann::json& json, LargeFileFilterSnapshot& filter);

// What a large-file scan looked at and could not show as rows.
struct LargeFileScanSummary {
    struct UnreadableRoot {
        std::filesystem::path path;
        std::string reason;
        bool operator==(const UnreadableRoot&) const = default;
    };
    struct SkippedLibrary {
        std::filesystem::path path;
        int64_t bytes = 0;
        bool operator==(const SkippedLibrary&) const = default;
    };
    struct CloudProvider {
        enum class Kind { iCloudDrive, oneDrive, dropbox, googleDrive, box, other, unknown };
        Kind kind = Kind::unknown;
        std::string otherName;  // the carried name of `other`
        bool operator==(const CloudProvider&) const = default;
    };
    struct CloudGroup {
        CloudProvider provider;
        int count = 0;
        int64_t bytes = 0;
        bool operator==(const CloudGroup&) const = default;
    };

    int64_t minBytes = 0;
    std::vector<std::filesystem::path> checkedRoots;
    std::vector<UnreadableRoot> unreadableRoots;
    std::vector<CloudGroup> cloudOnly;
    std::vector<SkippedLibrary> skippedLibraries;

    bool operator==(const LargeFileScanSummary&) const = default;
};

// The events of a large-file scan: a row, then one summary at the end.
namespace LargeFileScanEvents {
struct File {
    LargeFile file;
    bool operator==(const File&) const = default;
};
struct Finished {
    LargeFileScanSummary summary;
    bool operator==(const Finished&) const = default;
};
}  // namespace LargeFileScanEvents

using LargeFileScanEvent = std::variant<LargeFileScanEvents::File, LargeFileScanEvents::Finished>;

// Which pass of the AI-model scan runs: the known model stores, or loose
// weight files anywhere else.
enum class AIModelScanPass { knownStores, looseWeights };

}  // namespace vantorel
