#include "Services/EntryPoints/State/FinderServicePreference.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "Platform/AppBundleReach.h"
#include "Platform/UserDefaults.h"
#include "Services/EntryPoints/State/FileManagerAction.h"
#include "Services/EntryPoints/State/ServicesMenuRegistration.h"
#include "Utilities/AppSupportFolder.h"

namespace vantorel {
namespace {

constexpr const char* message = "uninstallWithKestro";

// NSNumber-style Booleans: true, or the number 1.
bool readsAsTrue(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer() || value.is_number_unsigned()) return value.get<long long>() == 1;
    return false;
}

// The thread that writes and removes the action's files: one, so a launch's
// rewrite and the user's switch land in the order they were made. Never
// destroyed, as the preference it serves.
QThreadPool& actionFileThread() {
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

}  // namespace

QFuture<bool> FinderServicePreference::applyActionFiles(bool enabled) {
    return QtConcurrent::run(&actionFileThread(), [enabled] {
        return FileManagerAction::apply(FileManagerAction::Places::live(), enabled);
    });
}

FinderServicePreference::FinderServicePreference(std::shared_ptr<UserDefaults> defaults, std::string statusKey,
                                                 Flush flush, QObject* parent)
    : QObject(parent), defaults_(std::move(defaults)), statusKey_(std::move(statusKey)), flush_(std::move(flush)) {
    refresh();
}

FinderServicePreference& FinderServicePreference::shared() {
    // Lives as long as the process; never torn down off the main thread at exit.
    static FinderServicePreference* const preference = [] {
        auto defaults = std::make_shared<FileUserDefaults>(AppSupportFolder::url() / "pbs.json");
        auto key = statusKey(AppBundleReach::bundleIDIn(ServicesMenuRegistration::mainBundleInfo()));
        // The flush makes the file managers' menus follow the status, as the
        // services cache does once it is flushed: the action's files are
        // written while it is on and removed while it is off.
        Flush flush = [defaults, key]() -> QCoro::Task<bool> {
            const bool enabled = isEnabled(defaults->object(servicesStatusKey), key);
            co_return co_await applyActionFiles(enabled);
        };
        return new FinderServicePreference(defaults, key, std::move(flush));
    }();
    return *preference;
}

void FinderServicePreference::refresh() {
    publishEnabled(isEnabled(defaults_->object(servicesStatusKey), statusKey_));
}

QCoro::Task<> FinderServicePreference::setEnabled(bool on) {
    if (isApplying_) co_return;
    publishApplying(true);
    auto status = defaults_->object(servicesStatusKey).value_or(nlohmann::json::object());
    if (!status.is_object()) status = nlohmann::json::object();
    status[statusKey_] = entry(on);
    defaults_->set(servicesStatusKey, std::move(status));
    publishEnabled(on);
    const bool flushed = co_await flush_();
    publishFlushFailed(!flushed);
    refresh();
    publishApplying(false);
}

std::string FinderServicePreference::statusKey(const std::optional<std::string>& bundleID) {
    return bundleID.value_or(fallbackBundleID) + " - " + FileManagerAction::title + " - " + message;
}

bool FinderServicePreference::isEnabled(const std::optional<nlohmann::json>& status, const std::string& key) {
    if (!status || !status->is_object()) return false;
    const auto found = status->find(key);
    if (found == status->end() || !found->is_object()) return false;
    const auto enabled = found->find("enabled_context_menu");
    return enabled != found->end() && readsAsTrue(*enabled);
}

nlohmann::json FinderServicePreference::entry(bool enabled) {
    return {
        {"enabled_context_menu", enabled},
        {"enabled_services_menu", enabled},
        {"presentation_modes", {{"ContextMenu", true}, {"ServicesMenu", true}}},
    };
}

// Every assignment notifies, as the published properties of the other
// observable objects do.
void FinderServicePreference::publishEnabled(bool value) {
    isEnabled_ = value;
    emit isEnabledChanged();
}

void FinderServicePreference::publishApplying(bool value) {
    isApplying_ = value;
    emit isApplyingChanged();
}

void FinderServicePreference::publishFlushFailed(bool value) {
    flushFailed_ = value;
    emit flushFailedChanged();
}

}  // namespace vantorel
