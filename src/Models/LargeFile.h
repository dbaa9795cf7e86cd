#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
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

// The chip's localised name ("Videos") and its symbol name ("film").
std::string displayName(LargeFileCategory category);
std::string_view symbolName(LargeFileCategory category);
// The category of a file extension, letter case ignored; "other" when no
// category lists it.
LargeFileCategory largeFileCategory(std::string_view extension);

// The partial-download extensions (lower case) that browsers and
// downloaders leave behind.
bool isUnfinishedDownloadExtension(std::string_view extension);

enum class VirtualMachineApp { parallels, utm, vmwareFusion };

inline constexpr std::array<VirtualMachineApp, 3> allVirtualMachineApps{
    VirtualMachineApp::parallels, VirtualMachineApp::utm, VirtualMachineApp::vmwareFusion};

std::string_view rawValue(VirtualMachineApp app);
std::string_view bundleExtension(VirtualMachineApp app);  // "pvm", "utm", "vmwarevm"
std::string_view displayName(VirtualMachineApp app);      // not localised
std::string_view bundleID(VirtualMachineApp app);         // the application's own identifier
// The application whose bundles carry this extension, letter case ignored.
std::optional<VirtualMachineApp> virtualMachineApp(std::string_view bundleExtension);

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

inline constexpr std::array<Store, 12> allStores{
    Store::ollama,
    Store::lmStudio,
    Store::huggingFaceHub,
    Store::swiftTransformers,
    Store::huggingFaceAppCache,
    Store::pyTorchHub,
    Store::whisper,
    Store::gpt4All,
    Store::jan,
    Store::diffusionBee,
    Store::drawThings,
    Store::looseWeights,
};
// The stores read as plain folders of models, in this order.
inline constexpr std::array<Store, 9> folderStores{
    Store::lmStudio,   Store::swiftTransformers, Store::huggingFaceAppCache,
    Store::pyTorchHub, Store::whisper,           Store::gpt4All,
    Store::jan,        Store::diffusionBee,      Store::drawThings,
};

std::string_view rawValue(Store store);
std::optional<Store> storeFromRawValue(std::string_view raw);
// The name shown as a row's source (empty for loose weights).
std::string_view displayName(Store store);
// What removing one of the store's models does, localised.
std::string explanation(Store store);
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

namespace LargeFileKinds {
// The kind an extension alone tells (a virtual machine's app counts as not
// installed); none for ordinary files.
std::optional<LargeFileKind> forExtension(std::string_view extension);
// The badge drawn on the row and the sentence shown with it, localised.
std::string badgeText(const LargeFileKind& kind);
std::string explanation(const LargeFileKind& kind);
}  // namespace LargeFileKinds

// One row of the Large Files list, identified by `id` (the standardized path).
// Rows are built with `make`, which derives `id`, `searchHaystack` and
// `locationLabel` once; only `isSelected` changes afterwards.
struct LargeFile {
    // What a builder gives; `componentPaths` defaults to the row's own path
    // and `kind` to what the extension tells.
    struct Fields {
        std::filesystem::path path{};
        int64_t sizeBytes = 0;
        Date lastUsed{};
        LargeFileCategory category = LargeFileCategory::other;
        bool isSelected = false;
        std::optional<std::string> displayNameOverride{};
        std::optional<std::string> sourceLabel{};
        std::optional<std::vector<std::filesystem::path>> componentPaths{};
        bool syncsWithICloud = false;
        bool canMoveToTrash = true;
        bool canRemoveDownload = false;
        std::optional<LargeFileKind> kind{};
    };
    // The home folder decides the iCloud Drive and "~" forms of the location.
    static LargeFile make(Fields fields);
    static LargeFile make(Fields fields, const std::filesystem::path& home);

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

    std::string displayName() const;
    std::string formattedSize() const;
    // Every blank-separated piece of the query occurs in the haystack,
    // ignoring letter case and accents; a blank query matches every row.
    bool matches(std::string_view searchQuery) const;
    // Every component path is among the deleted paths.
    bool isFullyRemoved(const std::set<std::string>& deletedPaths) const;
    // Equal, with every path compared as text, cheapest fields first: a
    // path spelt differently is a difference here, which `==` (comparing
    // paths part by part) does not see. Text-equal rows are also `==`.
    bool isSameText(const LargeFile& other) const;

    // "iCloud Drive" or "iCloud Drive/<rest>" for a folder in the home's
    // iCloud Drive; none elsewhere.
    static std::optional<std::string> iCloudDriveLocation(const std::filesystem::path& folder,
                                                          const std::filesystem::path& home);
    // The warning before trashing rows of which some sync with iCloud.
    static std::optional<std::string> iCloudDeletionWarning(int syncedCount, int totalCount);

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

        std::string displayName() const;
        int sortRank() const;
        // The provider of a cloud-only file: the provider folder below
        // ~/Library/CloudStorage (the name before its first "-"), else
        // iCloud Drive for an iCloud item, else unknown.
        static CloudProvider provider(const std::filesystem::path& file, bool isUbiquitous,
                                      const std::filesystem::path& home);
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

    LargeFileScanSummary() = default;
    explicit LargeFileScanSummary(int64_t minBytes) : minBytes(minBytes) {}

    // Counts one cloud-only file under its provider; groups stay in
    // provider rank order, equal ranks in order of first appearance.
    void addCloudOnly(const CloudProvider& provider, int64_t bytes);
    int cloudOnlyCount() const;
    // The short name a root is shown under ("iCloud Drive" for the iCloud
    // Drive folder, else its last component).
    static std::string rootName(const std::filesystem::path& root);
    // The media-library bundle extensions a scan skips whole.
    static bool isSkippedLibraryExtension(std::string_view lowercasedExtension);

    bool operator==(const LargeFileScanSummary&) const = default;
};

// A row as the Large Files list keeps it: made once, never changed, and
// shared by every copy of the list.
using SharedLargeFile = std::shared_ptr<const LargeFile>;

// The events of a large-file scan: a row, then one summary at the end.
namespace LargeFileScanEvents {
struct File {
    // The row already in the block the list keeps it in, made on the walk's
    // thread: the main thread takes each row by its pointer, where making
    // 100,000 blocks there wrote them all to fresh memory while the window
    // waited.
    SharedLargeFile file;
    explicit File(LargeFile row) : file(std::make_shared<const LargeFile>(std::move(row))) {}
    bool operator==(const File& other) const { return *file == *other.file; }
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
