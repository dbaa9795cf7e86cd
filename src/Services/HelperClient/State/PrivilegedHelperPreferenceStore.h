#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace vantorel {

// The service-manager status of the privileged helper daemon; the numbers
// are the ones logged and stored.
enum class HelperServiceStatus : int {
    notRegistered = 0,
    enabled = 1,
    requiresApproval = 2,
    notFound = 3,
};

// What the preference store asks of the helper's installation. The
// application's manager answers `notFound` until the helper can be
// installed on this machine; tests give their own.
class PrivilegedHelperManager {
public:
    virtual ~PrivilegedHelperManager() = default;
    virtual HelperServiceStatus status() = 0;
    // Registers the daemon and answers the status it ended in.
    virtual HelperServiceStatus registerDaemon() = 0;
    virtual void unregisterDaemon() = 0;
    // Shows where the user approves the helper (the administrator's
    // approval step of the system).
    virtual void openApprovalSettings() = 0;
};

// The user-facing switch of the privileged helper: the screens observe its
// status and turn it on or off. Keeps nothing on disk: the service manager's
// registration is the only record. Main thread only.
class PrivilegedHelperPreferenceStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(int status READ statusValue NOTIFY statusChanged)
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY statusChanged)
    Q_PROPERTY(bool needsApproval READ needsApproval NOTIFY statusChanged)
    Q_PROPERTY(bool isUnresponsive READ isUnresponsive NOTIFY isUnresponsiveChanged)
    Q_PROPERTY(bool lastRegistrationFailed READ lastRegistrationFailed NOTIFY lastRegistrationFailedChanged)

public:
    explicit PrivilegedHelperPreferenceStore(std::shared_ptr<PrivilegedHelperManager> manager,
                                             QObject* parent = nullptr);

    // The application's one store, created on first use on the main thread.
    static PrivilegedHelperPreferenceStore& shared();

    HelperServiceStatus status() const { return status_; }
    int statusValue() const { return static_cast<int>(status_); }
    bool isEnabled() const { return status_ == HelperServiceStatus::enabled; }
    bool needsApproval() const { return status_ == HelperServiceStatus::requiresApproval; }
    bool isUnresponsive() const { return isUnresponsive_; }
    bool lastRegistrationFailed() const { return lastRegistrationFailed_; }

    // Publishes a fresh status when it differs from the published one.
    void apply(HelperServiceStatus status);
    // Records the wish and applies it through the manager.
    Q_INVOKABLE void setEnabled(bool on);
    // Applies the manager's current status.
    Q_INVOKABLE void refresh();
    // Opens the approval step while the helper waits for it.
    Q_INVOKABLE void openApprovalSettings();
    // Follows the helper client's finding that the enabled helper is silent.
    void setUnresponsive(bool unresponsive);

signals:
    void statusChanged();
    void isUnresponsiveChanged();
    void lastRegistrationFailedChanged();

private:
    void setLastRegistrationFailed(bool failed);

    std::shared_ptr<PrivilegedHelperManager> manager_;
    HelperServiceStatus status_;
    bool isUnresponsive_ = false;
    bool lastRegistrationFailed_ = false;
    std::optional<bool> desiredEnabled_;
};

}  // namespace vantorel
