#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Models/LargeFile.h"
#include "Models/ScanAccess.h"
#include "Platform/Clock.h"
#include "Services/LargeFiles/AIModelScanPolicy.h"
#include "Utilities/EventStream.h"

namespace vantorel {

// Finds downloaded AI models and lists them as large files of their own
// category. A first pass understands the stores it knows (Ollama's
// manifests, the Hugging Face cache, folder-per-model stores) and gives one
// row per model; a second looks through the home's cache and support
// folders for large weight files no store accounts for. Rows are released
// per pass and only when it completes, so cancelling leaves no half list.
// It only reads, and skips what it cannot.
class AIModelScanner {
public:
    using Environment = AIModelScanPolicy::Environment;

    struct Options {
        int64_t minBytes = 0;
        int staleDays = 0;  // 0 or less: any time
        ScanAccess access = ScanAccess::full;
        AIModelScanPass pass = AIModelScanPass::knownStores;
        // Left out: the platform's home, the process environment, now.
        std::optional<std::filesystem::path> home{};
        std::optional<Environment> environment{};
        std::optional<Date> now{};
    };

    // One pass on a thread of its own; dropping the stream stops it.
    static EventStream<LargeFile> scanStream(Options options);
    EventStream<LargeFile> scanStream(int64_t minBytes, int staleDays, ScanAccess access, AIModelScanPass pass) const;

    // The passes, blocking the calling thread; a stop ends them early.
    static std::vector<LargeFile> knownStoreModels(const std::filesystem::path& home, const Environment& environment,
                                                   ScanAccess access, std::stop_token stop = {});
    static std::vector<LargeFile> ollamaModels(const std::filesystem::path& home, const Environment& environment,
                                               ScanAccess access, std::stop_token stop = {});
    static std::vector<LargeFile> huggingFaceHubModels(const std::filesystem::path& home,
                                                       const Environment& environment, ScanAccess access,
                                                       std::stop_token stop = {});
    static std::vector<LargeFile> folderModels(AIModelScanPolicy::Store store, const std::filesystem::path& home,
                                               const Environment& environment, ScanAccess access,
                                               std::stop_token stop = {});
    // At most four candidates at once; `isCancelled` is asked by every
    // worker, which returns what it found so far.
    static std::vector<LargeFile> looseWeights(const std::filesystem::path& home, const Environment& environment,
                                               ScanAccess access, int64_t sizeFloor,
                                               const std::function<bool()>& isCancelled = {});

    // "library/llama3/8b" below the manifests folder names "llama3:8b".
    static std::string ollamaModelName(const std::filesystem::path& manifest,
                                       const std::filesystem::path& manifestsFolder);

    static constexpr int64_t looseWeightSizeFloor = 104'857'600;
    static constexpr int looseWeightWorkers = 4;
};

}  // namespace vantorel
