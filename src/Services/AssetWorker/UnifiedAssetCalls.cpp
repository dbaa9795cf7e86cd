/*
 * Checks that each needed piece of the model-asset service is there before using it, and turns the
 * service's reports into a plain return or an exception. Calls that need the manager go through
 * `configurationManager`, which loads the framework first. `send` makes an asynchronous request
 * look synchronous: a shared `Completion` takes the first report while the caller waits with a
 * limit.
 */
#include "Services/AssetWorker/UnifiedAssetCalls.h"

namespace vantorel {

void UnifiedAssetCalls::Completion::finish(std::optional<AssetServiceError> error) {
    {
        std::lock_guard guard(lock_);
        // A late second report (or one after the time-out) changes nothing.
        if (isFinished_) return;
        isFinished_ = true;
        error_ = std::move(error);
    }
    // Notified after the lock is released, so the woken waiter can take it at once.
    finished_.notify_all();
}

bool UnifiedAssetCalls::Completion::waitFor(std::chrono::seconds limit) {
    std::unique_lock guard(lock_);
    // The condition covers a report that came before the wait began and wake-ups without a report.
    // At the limit the flag is read once more, so a report made just in time still counts.
    return finished_.wait_until(guard, std::chrono::steady_clock::now() + limit, [&] { return isFinished_; });
}

std::optional<AssetServiceError> UnifiedAssetCalls::Completion::error() const {
    std::lock_guard guard(lock_);
    return error_;
}

// An empty `wait` falls back to the real, blocking one.
UnifiedAssetCalls::UnifiedAssetCalls(std::shared_ptr<ModelAssetService> service, Wait wait)
    : service_(std::move(service)),
      wait_(wait ? std::move(wait)
                 : Wait([](Completion& completion, std::chrono::seconds limit) { return completion.waitFor(limit); })) {
}

void UnifiedAssetCalls::load() {
    if (!service_->loadFramework()) throw AssetCallError("UnifiedAssetFramework is missing on this macOS");
}

void UnifiedAssetCalls::configurationManager() {
    load();
    if (!service_->hasConfigurationManager())
        throw AssetCallError("UAFConfigurationManager +defaultManager is missing");
}

std::optional<std::string> UnifiedAssetCalls::assetType(const std::string& set) {
    configurationManager();
    if (!service_->managerFindsAssetSets()) throw AssetCallError("UAFConfigurationManager -getAssetSet: is missing");
    const auto found = service_->assetSet(set);
    // An unknown set is an answer, not a failure. Only a set that lacks the type altogether
    // throws; a type that is not a text also comes back as none.
    if (!found) return std::nullopt;
    if (!found->hasAutoAssetType) throw AssetCallError("the asset set has no autoAssetType");
    return found->autoAssetType;
}

nlohmann::json UnifiedAssetCalls::makeSubscription(const std::string& name, const nlohmann::json& assetSetUsages,
                                                   const nlohmann::json& usageAliases) {
    using Support = ModelAssetService::SubscriptionSupport;
    load();
    switch (service_->subscriptionSupport()) {
    case Support::missing:
        throw AssetCallError("UAFAssetSetSubscription is missing");
    case Support::notSecureCoding:
        throw AssetCallError("UAFAssetSetSubscription is not NSSecureCoding, so it cannot cross XPC");
    case Support::methodsMissing:
        throw AssetCallError("UAFAssetSetSubscription initializer or validator is missing");
    case Support::allocationFails:
        throw AssetCallError("UAFAssetSetSubscription could not be allocated");
    case Support::initializerReturnsNil:
        throw AssetCallError("UAFAssetSetSubscription returned nil");
    case Support::ready:
        break;
    }
    nlohmann::json subscription{{"name", name}, {"assetSets", assetSetUsages}, {"usageAliases", usageAliases}};
    // Needed before `validate`, which checks the subscription against the manager.
    configurationManager();
    const auto verdict = service_->validate(subscription);
    // The validator's own error passes on with its details; a plain false has none, so the text
    // names the subscription instead.
    if (const auto* error = std::get_if<AssetServiceError>(&verdict)) throw *error;
    if (!std::get<bool>(verdict)) throw AssetCallError("macOS rejected the subscription " + name);
    return subscription;
}

void UnifiedAssetCalls::send(const nlohmann::json& operation, std::chrono::seconds limit) {
    using Support = ModelAssetService::InterfaceSupport;
    load();
    switch (service_->serviceInterface()) {
    case Support::missing:
        throw AssetCallError("UAFXPCProxyServiceInterface +defaultInterface is missing");
    case Support::lacksOperation:
        throw AssetCallError("the service interface no longer has operationWithConfig:completion:");
    case Support::ready:
        break;
    }
    // Shared with the service's reporters, which may still call after the
    // wait has given up.
    auto completion = std::make_shared<Completion>();
    // The callback holds its own share of the completion, so a report made after `send` has
    // returned still finds a live object. Capturing a reference would leave it dangling.
    service_->send(operation,
                   [completion](std::optional<AssetServiceError> error) { completion->finish(std::move(error)); });
    const bool answered = wait_(*completion, limit);
    // Closed before either outcome throws, so a time-out and a reported error also leave the
    // connection closed.
    service_->invalidate();
    // Checked ahead of the reported error: after a time-out the outcome is unknown, and a report
    // arriving just then must not replace that message.
    if (!answered)
        throw AssetCallError(std::string("no reply from ") + serviceName + " in " + std::to_string(limit.count()) +
                             " seconds; the request may still have run");
    if (auto error = completion->error()) throw *error;
}

}  // namespace vantorel
