#pragma once

#include <QFuture>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace vantorel {

class UserDefaults;

// The switch of the "Uninstall with Brisklet" file-manager action. It lives
// in the services status, a dictionary under "NSServicesStatus" with one
// entry per service; entries of other services are left as they are. A
// write is followed by a flush that brings the file managers' menus in line
// with the status. Main thread only.
class FinderServicePreference : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool isApplying READ isApplying NOTIFY isApplyingChanged)
    Q_PROPERTY(bool flushFailed READ flushFailed NOTIFY flushFailedChanged)

public:
    static constexpr const char* servicesStatusKey = "NSServicesStatus";
    static constexpr const char* fallbackBundleID = "local.vantorel.app";

    // True when the menus now follow the status.
    using Flush = std::function<QCoro::Task<bool>()>;

    FinderServicePreference(std::shared_ptr<UserDefaults> defaults, std::string statusKey, Flush flush,
                            QObject* parent = nullptr);

    // Over the services status file of the support folder, flushing into the
    // file managers' action files.
    static FinderServicePreference& shared();

    bool isEnabled() const { return isEnabled_; }
    bool isApplying() const { return isApplying_; }
    bool flushFailed() const { return flushFailed_; }

    // Publishes the switch as the status reads now.
    void refresh();
    // Writes the switch and flushes. A call while another one is applying is
    // dropped, not queued: callers that must turn the action off wait until
    // `isApplying` is false.
    QCoro::Task<> setEnabled(bool on);

    // "<bundle identifier> - Uninstall with Brisklet - uninstallWithKestro".
    static std::string statusKey(const std::optional<std::string>& bundleID);
    // On only for an entry whose "enabled_context_menu" reads as true.
    static bool isEnabled(const std::optional<nlohmann::json>& status, const std::string& key);
    static nlohmann::json entry(bool enabled);
    // Writes the action's files (or removes them) away from the main
    // thread, after every such change handed over before; answers whether
    // they now follow `enabled`.
    static QFuture<bool> applyActionFiles(bool enabled);

signals:
    void isEnabledChanged();
    void isApplyingChanged();
    void flushFailedChanged();

private:
    void publishEnabled(bool value);
    void publishApplying(bool value);
    void publishFlushFailed(bool value);

    std::shared_ptr<UserDefaults> defaults_;
    std::string statusKey_;
    Flush flush_;
    bool isEnabled_ = false;
    bool isApplying_ = false;
    bool flushFailed_ = false;
};

}  // namespace vantorel
