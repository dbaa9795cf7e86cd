#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantorel {

// An error the worker itself words: its text is the whole description.
class AssetCallError : public std::runtime_error {
public:
    explicit AssetCallError(const std::string& description) : std::runtime_error(description) {}
};

// An error the system's asset service or its validator reported, kept in
// the parts the worker's reply spells out.
struct AssetServiceError {
    std::string domain;
    int64_t code = 0;
    std::string description;
    std::optional<std::string> failureReason;
    // Further details, in the order the service gave them.
    std::vector<std::pair<std::string, std::string>> userInfo;
};

// The system's model-asset framework and its subscription service, as far
// as the worker reaches them. The framework has no public interface: each
// answer says whether the piece the worker needs is there at all.
class ModelAssetService {
public:
    virtual ~ModelAssetService() = default;

    // Loads the framework; false when it is not on this machine.
    virtual bool loadFramework() = 0;

    // Whether the configuration manager exists and answers.
    virtual bool hasConfigurationManager() = 0;
    // Whether the manager can look asset sets up by name.
    virtual bool managerFindsAssetSets() = 0;
    struct AssetSet {
        bool hasAutoAssetType = true;
        // None when the set's type is not a text.
        std::optional<std::string> autoAssetType;
    };
    // The named set, or none when the manager does not know it.
    virtual std::optional<AssetSet> assetSet(const std::string& name) = 0;

    enum class SubscriptionSupport {
        missing,
        notSecureCoding,
        methodsMissing,
        allocationFails,
        initializerReturnsNil,
        ready,
    };
    virtual SubscriptionSupport subscriptionSupport() = 0;
    // Validates a subscription object against the configuration manager:
    // true or false, or the error the validator set.
    virtual std::variant<bool, AssetServiceError> validate(const nlohmann::json& subscription) = 0;

    enum class InterfaceSupport { missing, lacksOperation, ready };
    virtual InterfaceSupport serviceInterface() = 0;
    // Sends one operation to the subscription service. `finish` may be
    // called from any thread, more than once (the connection's error
    // handler and the operation's completion both report), or never.
    using Finish = std::function<void(std::optional<AssetServiceError>)>;
    virtual void send(const nlohmann::json& operation, Finish finish) = 0;
    // Closes the connection of the last `send`.
    virtual void invalidate() = 0;

    // The service of this machine. There is no such framework here: its
    // load always fails.
    static std::shared_ptr<ModelAssetService> live();
};

}  // namespace vantorel
