#include "Services/AssetWorker/ModelAssetService.h"

namespace vantorel {
namespace {

// No model-asset framework exists on this system: the load fails, so every
// call the worker makes answers with the framework's missing text.
class AbsentModelAssetService final : public ModelAssetService {
public:
    bool loadFramework() override { return false; }
    bool hasConfigurationManager() override { return false; }
    bool managerFindsAssetSets() override { return false; }
    std::optional<AssetSet> assetSet(const std::string&) override { return std::nullopt; }
    SubscriptionSupport subscriptionSupport() override { return SubscriptionSupport::missing; }
    std::variant<bool, AssetServiceError> validate(const nlohmann::json&) override { return false; }
    InterfaceSupport serviceInterface() override { return InterfaceSupport::missing; }
    void send(const nlohmann::json&, Finish) override {}
    void invalidate() override {}
};

}  // namespace

std::shared_ptr<ModelAssetService> ModelAssetService::live() {
    return std::make_shared<AbsentModelAssetService>();
}

}  // namespace vantorel
