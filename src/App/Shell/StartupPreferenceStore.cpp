/*
 * Caches three start-up preferences in fields and keeps them in step with the stored defaults, the
 * login item and the Dock policy. The setters enforce the rule that ties the other two preferences
 * to the menu-bar icon, then go through the publish and refresh helpers, which update a field and
 * signal the change. The login item itself is the authority for launching at login: it is asked
 * again after a change and whenever it reports that it settled.
 */
#include "App/Shell/StartupPreferenceStore.h"

#include <QCoreApplication>
#include <QPointer>

#include "App/Shell/WindowServices.h"
#include "Platform/UserDefaults.h"
#include "Utilities/AppSupportFolder.h"

namespace vantorel {

StartupPreferenceStore::StartupPreferenceStore(std::shared_ptr<UserDefaults> defaults,
                                               std::shared_ptr<LoginItemControlling> loginItem,
                                               std::function<void(bool)> applyDockPolicy, QObject* parent)
    : QObject(parent),
      defaults_(std::move(defaults)),
      loginItem_(std::move(loginItem)),
      applyDockPolicy_(std::move(applyDockPolicy)) {
    defaults_->registerDefaults({{std::string(StartupPreferences::hideDockIconKey), false}});
    hidesDockIcon_ = StartupPreferences::persistedHidesDockIcon(*defaults_);
    showsMenuBarIcon_ = StartupPreferences::persistedShowsMenuBarIcon(*defaults_);
    launchesAtLogin_ = loginItem_->isRegistered();
    // A change that could not reach the disk turns the switch back, as it
    // did when the entry was written here and now.
    loginItem_->observeSettled([self = QPointer(this)] {
        // Queued to the application object, so the refresh runs in that object's thread on a later
        // turn; the store may be gone by then, hence the guarded pointer.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self) self->refreshLaunchesAtLogin();
            },
            Qt::QueuedConnection);
    });
}

StartupPreferenceStore& StartupPreferenceStore::shared() {
    static auto* store = new StartupPreferenceStore(standardUserDefaults(),
                                                    std::make_shared<AutostartLoginItem>(AutostartLoginItem::live()),
                                                    [](bool hide) { DockIcon::apply(hide); });
    return *store;
}

bool StartupPreferenceStore::setShowsMenuBarIcon(bool show) {
    if (show == showsMenuBarIcon_) return true;
    if (show) {
        publishShowsMenuBarIcon(true);
        return true;
    }
    // The login item goes first because it is the only step that can fail: returning here leaves
    // the Dock icon and the menu-bar icon as they were.
    if (loginItem_->isRegisteredOrAwaitingApproval()) {
        loginItem_->unregisterItem();
        refreshLaunchesAtLogin();
        if (loginItem_->isRegisteredOrAwaitingApproval()) return false;
    }
    // With the Dock icon hidden, it comes back before the menu-bar icon goes, so no listener ever
    // sees both off.
    if (hidesDockIcon_) {
        publishHidesDockIcon(false);
        applyDockPolicy_(false);
    }
    publishShowsMenuBarIcon(false);
    return true;
}

bool StartupPreferenceStore::setLaunchesAtLogin(bool enabled) {
    if (enabled && !showsMenuBarIcon_) return false;
    if (enabled)
        loginItem_->registerItem();
    else
        loginItem_->unregisterItem();
    refreshLaunchesAtLogin();
    // The two directions ask different questions: an item that only awaits approval counts as not
    // yet enabled, but also as not yet gone.
    return enabled ? launchesAtLogin_ : !loginItem_->isRegisteredOrAwaitingApproval();
}

void StartupPreferenceStore::setHidesDockIcon(bool hide) {
    if (hide && !showsMenuBarIcon_) return;
    publishHidesDockIcon(hide);
    applyDockPolicy_(hide);
}

void StartupPreferenceStore::publishHidesDockIcon(bool hide) {
    // The field changes before the signal, so a slot that reads the property gets the new value.
    hidesDockIcon_ = hide;
    defaults_->set(std::string(StartupPreferences::hideDockIconKey), hide);
    emit hidesDockIconChanged();
}

void StartupPreferenceStore::publishShowsMenuBarIcon(bool show) {
    showsMenuBarIcon_ = show;
    defaults_->set(std::string(StartupPreferences::showMenuBarIconKey), show);
    emit showsMenuBarIconChanged();
}

void StartupPreferenceStore::refreshLaunchesAtLogin() {
    launchesAtLogin_ = loginItem_->isRegistered();
    // Sent even when the value stayed the same, so that a switch the user has flipped reads the
    // property again and falls back after a refused change.
    emit launchesAtLoginChanged();
}

}  // namespace vantorel
