/*
 * Stands in for the model-asset service in the worker tests, with its answers read from a JSON
 * fixture. An absent support key or reply counts as working and absent sets count as none, so a
 * test names only what it wants to differ. Queries read the fixture on each call, while send,
 * validate and invalidate also leave copies or counts behind for the test to check.
 */
#pragma once

#include <nlohmann/json.hpp>

#include "Services/AssetWorker/ModelAssetService.h"

namespace vantorel::test {

// A model-asset service described by a JSON fixture:
//   "framework", "manager", "getAssetSet": false for a missing piece;
//   "sets": name → type (null: not a text; "-": no autoAssetType);
//   "subscription": "missing" … "ready"; "rejected": names the validator
//   refuses, "invalid": names it reports an error for;
//   "interface": "missing", "lacksOperation" or "ready";
//   "reply": "ok", "error", "both" (error handler first) or "never".
class FakeModelAssetService final : public ModelAssetService {
public:
    explicit FakeModelAssetService(nlohmann::json fixture = nlohmann::json::object()) : fixture_(std::move(fixture)) {
        // The value() lookups below throw on anything but an object, null included.
        if (fixture_.is_null()) fixture_ = nlohmann::json::object();  // `{}` in a table reads as null
    }

    // Operations in sending order, kept even when the reply is an error or never comes.
    std::vector<nlohmann::json> sent;
    int invalidations = 0;
    // Counts calls and not successes, so rejected and invalid names are included.
    int validations = 0;
    Finish pending;  // a "never" reply keeps it here

    bool loadFramework() override { return flag("framework"); }
    bool hasConfigurationManager() override { return flag("manager"); }
    bool managerFindsAssetSets() override { return flag("getAssetSet"); }
    // There are three outcomes: no value for an unlisted set, {false, nullopt} for "-", and true
    // with an optional type otherwise. A set listed as null gives {true, nullopt}.
    std::optional<AssetSet> assetSet(const std::string& name) override {
        // value() returns a copy, which needs a name because found points into it.
        const auto sets = fixture_.value("sets", nlohmann::json::object());
        const auto found = sets.find(name);
        if (found == sets.end()) return std::nullopt;
        if (found->is_string() && *found == "-") return AssetSet{false, std::nullopt};
        return AssetSet{true, found->is_string() ? std::optional(found->get<std::string>()) : std::nullopt};
    }
    // Text that matches no branch falls through to ready, so a misspelt fixture value behaves like
    // a working service.
    SubscriptionSupport subscriptionSupport() override {
        const auto value = fixture_.value("subscription", std::string("ready"));
        if (value == "missing") return SubscriptionSupport::missing;
        if (value == "notSecureCoding") return SubscriptionSupport::notSecureCoding;
        if (value == "methodsMissing") return SubscriptionSupport::methodsMissing;
        if (value == "allocationFails") return SubscriptionSupport::allocationFails;
        if (value == "initializerReturnsNil") return SubscriptionSupport::initializerReturnsNil;
        return SubscriptionSupport::ready;
    }
    // Keeps a verdict apart from a failure to judge. The "invalid" list is read first, so a name
    // in both lists gives the error.
    std::variant<bool, AssetServiceError> validate(const nlohmann::json& subscription) override {
        ++validations;
        const auto name = subscription.at("name").get<std::string>();
        if (listed("invalid", name))
            return AssetServiceError{"UAFErrorDomain", 7, "Unknown asset set", "The set is not known", {{"Set", name}}};
        return !listed("rejected", name);
    }
    InterfaceSupport serviceInterface() override {
        const auto value = fixture_.value("interface", std::string("ready"));
        if (value == "missing") return InterfaceSupport::missing;
        if (value == "lacksOperation") return InterfaceSupport::lacksOperation;
        return InterfaceSupport::ready;
    }
    // Except for "never", the reply arrives before send returns, which is why the tests can wait
    // zero seconds.
    void send(const nlohmann::json& operation, Finish finish) override {
        sent.push_back(operation);
        const auto reply = fixture_.value("reply", std::string("ok"));
        const AssetServiceError error{"NSCocoaErrorDomain", 4097, "connection interrupted", std::nullopt, {}};
        if (reply == "ok") finish(std::nullopt);
        if (reply == "error") finish(error);
        if (reply == "both") {
            finish(error);
            finish(std::nullopt);
        }
        if (reply == "never") pending = std::move(finish);
    }
    void invalidate() override { ++invalidations; }

private:
    // Only an explicit false takes a piece away.
    bool flag(const char* name) const { return fixture_.value(name, true); }
    bool listed(const char* key, const std::string& name) const {
        const auto names = fixture_.value(key, nlohmann::json::array());
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    nlohmann::json fixture_;
};

}  // namespace vantorel::test
