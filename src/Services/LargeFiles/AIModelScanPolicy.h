#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/LargeFile.h"

namespace vantorel::AIModelScanPolicy {

// The folders other AI applications keep downloaded models in, what one
// model of each is, and the re-check before a model row goes to the Trash.

using Environment = std::map<std::string, std::string>;

// The process environment, for the overrides below.
Environment processEnvironment();

// Each store's folders, standardized. "OLLAMA_MODELS" moves Ollama's,
// "HF_HUB_CACHE" (else "HF_HOME" + "/hub") the Hugging Face hub's; a leading
// "~" stands for the home folder. An override that is empty, not absolute,
// the home folder or above it, or that holds ~/Library or a large-file scan
// root is ignored: such a folder is no model store.
std::vector<std::filesystem::path> roots(Store store, const std::filesystem::path& home,
                                         const Environment& environment);
std::filesystem::path ollamaRoot(const std::filesystem::path& home, const Environment& environment);
std::filesystem::path huggingFaceHubRoot(const std::filesystem::path& home, const Environment& environment);
std::vector<std::filesystem::path> lmStudioRoots(const std::filesystem::path& home);
std::vector<std::filesystem::path> looseWeightRoots(const std::filesystem::path& home);
// Every store's roots but the loose-weight ones, in store order.
std::vector<std::filesystem::path> allRoots(const std::filesystem::path& home, const Environment& environment);
// Those of `allRoots` that the large-file scan's walks would reach.
std::vector<std::filesystem::path> rootsInsideLargeFileScan(const std::filesystem::path& home,
                                                            const Environment& environment);

// Name tests on a last path component.
bool isWeightFile(std::string_view name, bool insideKnownStore);
bool isWeightBundle(std::string_view name);
bool isWeightCompanion(std::string_view name);
// The "-tensordata" file beside a ".ckpt".
std::optional<std::filesystem::path> companion(const std::filesystem::path& weightFile);
bool sweepSkipsDirectory(std::string_view name);

bool hasLinkInPath(const std::filesystem::path& location);
bool isUsableRoot(const std::filesystem::path& root);
bool isModelFolder(const std::filesystem::path& folder);
// One model of a folder store: a model folder up to four levels below the
// root that no enclosing model folder holds, or a weight file directly in it.
bool isStoreModel(const std::filesystem::path& location, bool isDirectory, const std::filesystem::path& root);
bool isEligibleLooseWeight(const std::filesystem::path& location, const std::filesystem::path& home, int64_t sizeFloor);

// The re-check before an AI-model row goes to the Trash.
bool isEligibleForDeletion(const std::filesystem::path& location, const std::filesystem::path& home,
                           const Environment& environment, int64_t looseWeightSizeFloor);

// Whether the path is the shared Hugging Face model cache under the home
// folder's Library/Caches, or inside it. Letter case is ignored (the Mac's
// file system ignores it too); a string test only, no file access.
bool isAppModelCachePath(const std::string& path, const std::string& home);

}  // namespace vantorel::AIModelScanPolicy
