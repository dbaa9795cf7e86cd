#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Utilities/TestHost.h"

namespace vantorel {

// One update offered by the update framework.
struct UpdateItem {
    std::string version;
    bool isCritical = false;
};

// The outside update framework's updater, as the application drives it:
// its settings, whether a check may start now, and a change signal.
class UpdaterFramework {
public:
    virtual ~UpdaterFramework() = default;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual bool allowsAutomaticUpdates() const = 0;
    virtual bool canCheckForUpdates() const = 0;
    // Called after any of the settings or the can-check flag changed.
    virtual void setChangeHandler(std::function<void()> handler) = 0;
};

// The framework's answers to the application's questions.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // An update will be installed at quit: true when the application handles
    // it, false to leave it to the framework.
    virtual bool willInstallUpdateOnQuit(const UpdateItem& item) = 0;
};

// Creates the framework's updater with its delegate, started or not.
using UpdaterFactory = std::function<std::unique_ptr<UpdaterFramework>(bool startsUpdater, UpdaterDelegate& delegate)>;

namespace UpdaterPolicy {

// The updater runs only with a feed to read and never under a test host.
bool startsUpdater(const TestHost::Environment& environment, const std::optional<std::string>& feedAddress);

// This build reads no feed: the update framework has none to offer here.
std::optional<std::string> feedAddress();

// The framework on this machine: no feed, so it never starts and never
// allows a check.
UpdaterFactory nullFactory();

}  // namespace UpdaterPolicy
}  // namespace vantorel
