/*
 * Decides where AI model stores lie, what counts as one model in them, and whether a given path
 * may go to the Trash. Root functions turn the home folder and environment overrides into
 * standardized paths; name tests and folder probes then judge what is found below them. The
 * deletion check combines both and reads the disk afresh, so its answer does not rest on what an
 * earlier scan saw. Home and environment are passed in on each call, and nothing is cached between
 * calls.
 */
#include "Services/LargeFiles/AIModelScanPolicy.h"

#include "Platform/PlatformRoots.h"
#include "Platform/ProgramLocations.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/PlatformRoots.h"
#include "Services/LargeFiles/LargeFileScanPolicy.h"
#include "Platform/AsciiCase.h"
#include "Utilities/FolderSizing.h"
#include "Utilities/PackageNames.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"

// POSIX leaves this declaration to the program. It must stay outside the namespace, where it would
// name another variable and fail to link.
extern char** environ;

namespace vantorel::AIModelScanPolicy {

namespace fs = std::filesystem;

namespace {

fs::path under(const fs::path& home, std::string_view relative) {
    return fs::path(standardizedPath(home / relative));
}

// An override of a store's folder, or none when it cannot be a model store
// of its own (see the header).
std::optional<fs::path> overrideRoot(const Environment& environment, const char* name, const fs::path& home) {
    const auto found = environment.find(name);
    if (found == environment.end() || found->second.empty()) return std::nullopt;
    std::string value = found->second;
    // With home /Users/a, "~/models" becomes /Users/a/models. Another user's "~b/models" is not
    // expanded and fails the absolute-path test below.
    if (value == "~")
        value = home.string();
    else if (value.starts_with("~/"))
        value = home.string() + value.substr(1);
    if (!value.starts_with('/')) return std::nullopt;
    const std::string root = standardizedPath(value);
    const std::string homePath = standardizedPath(home);
    // Asks whether home lies in the override, not the reverse: /Users is refused for home
    // /Users/a, while /Users/a/models passes this test.
    if (PathContainment::isSameOrInside(homePath, root)) return std::nullopt;
    // The same reversed test for folders that hold far more than models. An override equal to or
    // above one of them would make unrelated files count as store content.
    auto held = LargeFileScanPolicy::scanRoots(home);
    held.push_back(home / "Library");
    for (const auto& folder : held)
        if (PathContainment::isSameOrInside(standardizedPath(folder), root)) return std::nullopt;
    return fs::path(root);
}

// Splits what follows the root: /m/x/y.gguf below /m gives "x" and "y.gguf". The result is empty
// for the root itself and for paths outside it; the added slash keeps /m2 from matching /m.
std::vector<std::string> componentsBelow(const std::string& path, const std::string& root) {
    std::vector<std::string> parts;
    const std::string prefix = root.ends_with('/') ? root : root + "/";
    if (!path.starts_with(prefix)) return parts;
    for (const auto& part : fs::path(path.substr(prefix.size())))
        if (!part.empty() && part != "/") parts.push_back(part.string());
    return parts;
}

bool isInsideRoot(const std::string& path, const fs::path& root) {
    return PathContainment::isInside(path, standardizedPath(root));
}

struct EntryStatus {
    bool exists = false;
    bool isDirectory = false;
    bool isRegular = false;
    bool isLink = false;
};

// Uses lstat, so a link is reported as a link and not as its target. On failure every flag is
// false, whatever the cause.
EntryStatus statusOf(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return {};
    return {true, S_ISDIR(status.st_mode), S_ISREG(status.st_mode), S_ISLNK(status.st_mode)};
}

bool isSha256BlobName(std::string_view name) {
    constexpr std::string_view prefix = "sha256-";
    // The length must be exactly 7 + 64 = 71 characters. Hex digits of either letter case pass.
    if (!name.starts_with(prefix) || name.size() != prefix.size() + 64) return false;
    return std::all_of(name.begin() + prefix.size(), name.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// Inside Ollama's folder only its manifests and content-addressed blobs are
// models; anything else there is no model of Ollama's.
bool isOllamaModelFile(const std::string& path, const fs::path& root) {
    const auto parts = componentsBelow(path, standardizedPath(root));
    // Manifests may lie at any depth, but the "manifests" folder itself has one component and
    // fails. A blob must sit directly in "blobs".
    if (parts.size() >= 2 && parts.front() == "manifests") return true;
    return parts.size() == 2 && parts.front() == "blobs" && isSha256BlobName(parts.back());
}

}  // namespace

Environment processEnvironment() {
    Environment environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text = *entry;
        const auto equals = text.find('=');
        // Splits at the first equals sign, so "A=b=c" gives A the value "b=c". An entry without
        // one is skipped, and emplace keeps the first of duplicate names.
        if (equals != std::string_view::npos)
            environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return environment;
}

fs::path ollamaRoot(const fs::path& home, const Environment& environment) {
    if (auto root = overrideRoot(environment, "OLLAMA_MODELS", home)) return *root;
    return under(home, ".ollama/models");
}

fs::path huggingFaceHubRoot(const fs::path& home, const Environment& environment) {
    if (auto root = overrideRoot(environment, "HF_HUB_CACHE", home)) return *root;
    // HF_HOME is checked before "hub" is added, so HF_HOME=~ is refused and the default applies,
    // not ~/hub. A refused HF_HUB_CACHE also leads here.
    if (auto hfHome = overrideRoot(environment, "HF_HOME", home)) return fs::path(standardizedPath(*hfHome / "hub"));
    return under(home, ".cache/huggingface/hub");
}

std::vector<fs::path> lmStudioRoots(const fs::path& home) {
    return {under(home, ".lmstudio/models"), under(home, ".cache/lm-studio/models")};
}

std::vector<fs::path> looseWeightRoots(const fs::path& home) {
    return {under(home, "Library/Caches"), under(home, "Library/Application Support"), under(home, ".cache")};
}

std::vector<fs::path> roots(Store store, const fs::path& home, const Environment& environment) {
    switch (store) {
    case Store::ollama:
        return {ollamaRoot(home, environment)};
    case Store::lmStudio:
        return lmStudioRoots(home);
    case Store::huggingFaceHub:
        return {huggingFaceHubRoot(home, environment)};
    case Store::swiftTransformers:
        return {under(home, "Documents/huggingface/models")};
    case Store::huggingFaceAppCache:
        return {under(home, "Library/Caches/huggingface/models")};
    case Store::pyTorchHub:
        return {under(home, ".cache/torch/hub/checkpoints")};
    case Store::whisper:
        return {under(home, ".cache/whisper")};
    case Store::gpt4All:
        return {under(home, "Library/Application Support/nomic.ai/GPT4All")};
    case Store::jan:
        return {under(home, "Library/Application Support/Jan/data/models"), under(home, "jan/models")};
    case Store::diffusionBee:
        return {under(home, ".diffusionbee/downloads")};
    case Store::drawThings:
        return {under(home, "Library/Containers/com.liuliu.draw-things/Data/Documents/Models")};
    case Store::looseWeights:
        // Leaves the switch for the shared return below, which any value without a case of its own
        // would reach too.
        break;
    }
    return looseWeightRoots(home);
}

std::vector<fs::path> allRoots(const fs::path& home, const Environment& environment) {
    std::vector<fs::path> result;
    for (const auto store : allStores) {
        if (store == Store::looseWeights) continue;
        for (auto& root : roots(store, home, environment)) result.push_back(std::move(root));
    }
    return result;
}

std::vector<fs::path> rootsInsideLargeFileScan(const fs::path& home, const Environment& environment) {
    std::vector<std::string> scanPrefixes, walkedPrefixes;
    for (const auto& root : LargeFileScanPolicy::scanRoots(home)) {
        // The closing slash makes this a strict test: a store root equal to a scan root does not
        // match, one below it does.
        scanPrefixes.push_back(standardizedPath(root) + "/");
        if (const auto walked = LargeFileScanPolicy::walkedFolder(root, home, PlatformRoots::current().volumes))
            walkedPrefixes.push_back(resolvedPath(*walked) + "/");
    }
    const auto startsWithAny = [](const std::string& path, const std::vector<std::string>& prefixes) {
        return std::any_of(prefixes.begin(), prefixes.end(),
                           [&](const std::string& prefix) { return path.starts_with(prefix); });
    };
    std::vector<fs::path> kept;
    for (const auto& root : allRoots(home, environment)) {
        // Both spellings are compared because a store reached through a link can lie outside the
        // scan roots by name and still inside a walked folder once resolved.
        if (startsWithAny(standardizedPath(root), scanPrefixes) || startsWithAny(resolvedPath(root), walkedPrefixes))
            kept.push_back(root);
    }
    return kept;
}

bool isWeightFile(std::string_view name, bool insideKnownStore) {
    const std::string extension = lowercasedExtension(name);
    if (extension == "gguf" || extension == "safetensors" || extension == "onnx" || extension == "pt" ||
        extension == "pth" || extension == "ckpt" || extension == "tdict")
        return true;
    if (extension != "bin") return false;
    // "bin" is too common an extension to trust by itself: outside a store ggml-base.bin counts,
    // pytorch_model.bin does not.
    return insideKnownStore || lowercased(name).find("ggml") != std::string::npos;
}

bool isWeightBundle(std::string_view name) {
    const std::string extension = lowercasedExtension(name);
    return extension == "mlmodelc" || extension == "mlpackage";
}

bool isWeightCompanion(std::string_view name) {
    return lowercased(name).ends_with(".ckpt-tensordata");
}

std::optional<fs::path> companion(const fs::path& weightFile) {
    if (lowercasedExtension(weightFile.filename().string()) != "ckpt") return std::nullopt;
    return weightFile.parent_path() / (weightFile.filename().string() + "-tensordata");
}

// The loose-weight check applies this to enclosing folders too, so what the sweep skips is also
// refused for deletion. Only the extension ignores letter case.
bool sweepSkipsDirectory(std::string_view name) {
    if (name.starts_with("com.apple.") || name.starts_with('.') || name == "node_modules") return true;
    const std::string extension = lowercasedExtension(name);
    return extension == "app" || extension == "bundle" || extension == "framework";
}

bool hasLinkInPath(const fs::path& location) {
    // Compares whole paths, so a link in any parent folder counts, not just one at the end.
    return resolvedPath(location) != standardizedPath(location);
}

bool isUsableRoot(const fs::path& root) {
    const auto status = statusOf(resolvedPath(root));
    return statusOf(standardizedPath(root)).exists && status.isDirectory && !hasLinkInPath(root);
}

bool isModelFolder(const fs::path& folder) {
    const std::string path = standardizedPath(folder);
    // A bundle is recognized by name alone, before any disk access.
    if (isWeightBundle(lastComponent(path))) return true;
    DIR* listing = ::opendir(path.c_str());
    if (!listing) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        // Only direct children are weighed; hidden entries and links never make a folder a model.
        // A folder that cannot be opened is not one either.
        if (name.starts_with('.')) continue;
        const auto status = statusOf(path + "/" + std::string(name));
        if (!status.exists || status.isLink) continue;
        if ((status.isRegular && (isWeightFile(name, true) || name == "config.json" || name == "model_index.json")) ||
            (status.isDirectory && isWeightBundle(name))) {
            // Leaves the loop instead of returning, so the listing is closed on this path too.
            found = true;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

bool isStoreModel(const fs::path& location, bool isDirectory, const fs::path& root) {
    const std::string rootPath = standardizedPath(root);
    const auto parts = componentsBelow(standardizedPath(location), rootPath);
    if (parts.empty()) return false;
    if (std::any_of(parts.begin(), parts.end(), [](const std::string& part) { return part.starts_with('.'); }))
        return false;
    if (isDirectory) {
        if (parts.size() > 4 || !isModelFolder(location)) return false;
        fs::path ancestor = rootPath;
        // Tests each folder strictly between root and location. For root/a/b/c these are a and
        // a/b; if a holds a config.json, a is the model and c is only part of it.
        for (size_t index = 0; index + 1 < parts.size(); ++index) {
            ancestor /= parts[index];
            if (isModelFolder(ancestor)) return false;
        }
        return true;
    }
    // A file deeper down is refused here, so root/a/x.gguf can go only with its folder.
    return parts.size() == 1 && (isWeightFile(parts.front(), true) || isWeightCompanion(parts.front()));
}

bool isEligibleLooseWeight(const fs::path& location, const fs::path& home, int64_t sizeFloor) {
    const std::string path = standardizedPath(location);
    std::string rootPath;
    for (const auto& root : looseWeightRoots(home))
        if (isInsideRoot(path, root)) {
            rootPath = standardizedPath(root);
            break;
        }
    if (rootPath.empty()) return false;
    const auto parts = componentsBelow(path, rootPath);
    if (std::any_of(parts.begin(), parts.end(), [](const std::string& part) { return part.starts_with('.'); }))
        return false;
    // The last component is left out because it is the weight itself, judged by its own name
    // below.
    for (size_t index = 0; index + 1 < parts.size(); ++index)
        if (sweepSkipsDirectory(parts[index]) || PackageNames::isPackageName(parts[index])) return false;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return false;
    if (S_ISDIR(status.st_mode)) {
        // The size comes last because it walks the whole bundle, which the name and depth tests
        // can spare.
        return isWeightBundle(parts.back()) && parts.size() <= 5 &&
               FolderSizing::walkedSize(path, false).bytes >= sizeFloor;
    }
    if (!S_ISREG(status.st_mode)) return false;
    // Blocks count 512 bytes each, so a sparse file is weighed by the space it takes: 8 blocks are
    // 4096 bytes, whatever its length. With no blocks reported, the length stands in.
    const int64_t size = status.st_blocks > 0 ? static_cast<int64_t>(status.st_blocks) * 512 : status.st_size;
    return isWeightFile(parts.back(), false) && parts.size() <= 6 && size >= sizeFloor;
}

bool isEligibleForDeletion(const fs::path& location, const fs::path& home, const Environment& environment,
                           int64_t looseWeightSizeFloor) {
    const std::string path = standardizedPath(location);
    const auto status = statusOf(path);
    if (!status.exists || hasLinkInPath(path)) return false;
    const fs::path ollama = ollamaRoot(home, environment);
    // Being inside a store settles the answer, even when it is no. Falling through would let the
    // looser rules judge store content, as the default hub lies below ~/.cache, a loose-weight
    // root.
    if (isInsideRoot(path, ollama)) return status.isRegular && isOllamaModelFile(path, ollama);
    const fs::path hub = huggingFaceHubRoot(home, environment);
    if (isInsideRoot(path, hub))
        return status.isDirectory && parentPath(path) == standardizedPath(hub) &&
               lastComponent(path).starts_with("models--");
    for (const auto store : folderStores)
        for (const auto& root : roots(store, home, environment))
            if (isInsideRoot(path, root)) return isStoreModel(path, status.isDirectory, root);
    return isEligibleLooseWeight(path, home, looseWeightSizeFloor);
}

bool isAppModelCachePath(const std::string& path, const std::string& home) {
    if (PathContainment::isSameOrInside(lowercased(path), lowercased(home + "/Library/Caches/huggingface")))
        return true;
    // Unlike the test above, this one compares letter case as given. Neither standardizes the
    // path, so the caller must pass it in that form.
    for (const auto& place :
         ProgramLocations::linuxPlaces(ProgramLocations::Kind::protectedPlace, PlatformRoots::current()))
        if (place.program == "huggingface" && PathContainment::isSameOrInside(path, place.path.string())) return true;
    return false;
}

}  // namespace vantorel::AIModelScanPolicy
