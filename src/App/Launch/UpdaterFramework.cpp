/*
 * Provides an updater that answers no to every question, and the rule for starting one. As
 * feedAddress returns nothing, startsUpdater is false for its result in any environment.
 */
#include "App/Launch/UpdaterFramework.h"

namespace vantorel::UpdaterPolicy {

namespace {

class NullUpdater final : public UpdaterFramework {
public:
    bool automaticallyChecksForUpdates() const override { return false; }
    bool automaticallyDownloadsUpdates() const override { return false; }
    bool allowsAutomaticUpdates() const override { return false; }
    bool canCheckForUpdates() const override { return false; }
    // The answers are constant, so the handler is dropped: there is no change to report.
    void setChangeHandler(std::function<void()>) override {}
};

}  // namespace

bool startsUpdater(const TestHost::Environment& environment, const std::optional<std::string>& feedAddress) {
    return feedAddress && !feedAddress->empty() && !TestHost::isActive(environment);
}

std::optional<std::string> feedAddress() {
    return std::nullopt;
}

UpdaterFactory nullFactory() {
    // The start flag and the delegate are ignored, so this updater never calls the delegate.
    return [](bool, UpdaterDelegate&) -> std::unique_ptr<UpdaterFramework> { return std::make_unique<NullUpdater>(); };
}

}  // namespace vantorel::UpdaterPolicy
