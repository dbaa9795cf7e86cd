#include "Services/HelperClient/State/PrivilegedHelperPreferenceStore.h"

#include "Platform/Log.h"

namespace vantorel {

namespace {

// The helper cannot be installed on this machine yet: it is never found.
class UninstalledHelperManager final : public PrivilegedHelperManager {
public:
    HelperServiceStatus status() override { return HelperServiceStatus::notFound; }
    HelperServiceStatus registerDaemon() override { return HelperServiceStatus::notFound; }
    void unregisterDaemon() override {}
    void openApprovalSettings() override {}
};

}  // namespace

PrivilegedHelperPreferenceStore::PrivilegedHelperPreferenceStore(std::shared_ptr<PrivilegedHelperManager> manager,
                                                                 QObject* parent)
    : QObject(parent), manager_(std::move(manager)), status_(manager_->status()) {}

PrivilegedHelperPreferenceStore& PrivilegedHelperPreferenceStore::shared() {
    static auto* store = new PrivilegedHelperPreferenceStore(std::make_shared<UninstalledHelperManager>());
    return *store;
}

void PrivilegedHelperPreferenceStore::apply(HelperServiceStatus status) {
    if (status != status_) {
        logf("helper", "helper status = {}", static_cast<int>(status));
        status_ = status;
        emit statusChanged();
    }
    if (isEnabled() && lastRegistrationFailed_) setLastRegistrationFailed(false);
}

void PrivilegedHelperPreferenceStore::setEnabled(bool on) {
    desiredEnabled_ = on;
    setLastRegistrationFailed(false);
    if (!on) {
        manager_->unregisterDaemon();
        refresh();
        return;
    }
    const HelperServiceStatus result = manager_->registerDaemon();
    if (result == HelperServiceStatus::requiresApproval) {
        manager_->openApprovalSettings();
    } else if (result != HelperServiceStatus::enabled) {
        setLastRegistrationFailed(true);
        logf("helper", "helper registration failed — status {}", static_cast<int>(result));
    }
    refresh();
}

void PrivilegedHelperPreferenceStore::refresh() {
    apply(manager_->status());
}

void PrivilegedHelperPreferenceStore::openApprovalSettings() {
    manager_->openApprovalSettings();
}

void PrivilegedHelperPreferenceStore::setUnresponsive(bool unresponsive) {
    isUnresponsive_ = unresponsive;
    emit isUnresponsiveChanged();
}

void PrivilegedHelperPreferenceStore::setLastRegistrationFailed(bool failed) {
    if (lastRegistrationFailed_ == failed) return;
    lastRegistrationFailed_ = failed;
    emit lastRegistrationFailedChanged();
}

}  // namespace vantorel
