#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Services/AssetWorker/ModelAssetService.h"

namespace vantorel {

// The worker's only door to the system's model assets. Every piece that is
// missing becomes an `AssetCallError` with a plain text; errors of the
// service and its validator pass through as `AssetServiceError`.
class UnifiedAssetCalls {
public:
    // One answer for one request, whichever of its reporters comes first.
    class Completion {
    public:
        void finish(std::optional<AssetServiceError> error);
        // Waits until finished or until the limit has passed on the
        // monotonic clock; true when finished in time.
        bool waitFor(std::chrono::seconds limit);
        std::optional<AssetServiceError> error() const;

    private:
        mutable std::mutex lock_;
        std::condition_variable finished_;
        bool isFinished_ = false;
        std::optional<AssetServiceError> error_;
    };
    // How a request is waited for; tests put a clock of their own here.
    using Wait = std::function<bool(Completion&, std::chrono::seconds)>;

    explicit UnifiedAssetCalls(std::shared_ptr<ModelAssetService> service, Wait wait = {});

    static constexpr const char* serviceName = "com.apple.siri.uaf.subscription.service";

    void load();
    // The asset type of a named set; none when the set is unknown or its
    // type is not a text.
    std::optional<std::string> assetType(const std::string& set);
    // A validated subscription object.
    nlohmann::json makeSubscription(const std::string& name, const nlohmann::json& assetSetUsages,
                                    const nlohmann::json& usageAliases);
    // Sends one operation and waits at most `limit` for its answer.
    void send(const nlohmann::json& operation, std::chrono::seconds limit);

private:
    void configurationManager();

    std::shared_ptr<ModelAssetService> service_;
    Wait wait_;
};

}  // namespace vantorel
