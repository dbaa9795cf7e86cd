#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "App/Launch/StartupPreferences.h"

namespace vantorel {

class UserDefaults;

// The menu-bar icon, the hidden Dock icon and launching at login, kept
// consistent: the Dock icon may be hidden, and the application may launch
// at login, only while the menu-bar icon is on. Main thread only.
class StartupPreferenceStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hidesDockIcon READ hidesDockIcon NOTIFY hidesDockIconChanged)
    Q_PROPERTY(bool showsMenuBarIcon READ showsMenuBarIcon NOTIFY showsMenuBarIconChanged)
    Q_PROPERTY(bool launchesAtLogin READ launchesAtLogin NOTIFY launchesAtLoginChanged)

public:
    StartupPreferenceStore(std::shared_ptr<UserDefaults> defaults, std::shared_ptr<LoginItemControlling> loginItem,
                           std::function<void(bool hidesDockIcon)> applyDockPolicy, QObject* parent = nullptr);

    // Over the standard defaults, the autostart entry and the live Dock policy.
    static StartupPreferenceStore& shared();

    bool hidesDockIcon() const { return hidesDockIcon_; }
    bool showsMenuBarIcon() const { return showsMenuBarIcon_; }
    bool launchesAtLogin() const { return launchesAtLogin_; }

    // Whether the wish was carried out: turning the icon off fails while a
    // login item stays registered.
    Q_INVOKABLE bool setShowsMenuBarIcon(bool show);
    // Enabling without the menu-bar icon fails; otherwise enabling answers
    // whether the item is now enabled, disabling whether it is fully gone.
    Q_INVOKABLE bool setLaunchesAtLogin(bool enabled);
    // Hiding without the menu-bar icon is ignored.
    Q_INVOKABLE void setHidesDockIcon(bool hide);

signals:
    void hidesDockIconChanged();
    void showsMenuBarIconChanged();
    void launchesAtLoginChanged();

private:
    void publishHidesDockIcon(bool hide);
    void publishShowsMenuBarIcon(bool show);
    void refreshLaunchesAtLogin();

    std::shared_ptr<UserDefaults> defaults_;
    std::shared_ptr<LoginItemControlling> loginItem_;
    std::function<void(bool)> applyDockPolicy_;
    bool hidesDockIcon_ = false;
    bool showsMenuBarIcon_ = false;
    bool launchesAtLogin_ = false;
};

}  // namespace vantorel
