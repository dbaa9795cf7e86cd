#pragma once

#include <QObject>
#include <memory>

#include "App/Launch/UpdaterFramework.h"

namespace vantorel {

// The update framework as the rest of the application sees it: whether it
// runs at all, its settings mirrored as properties, and its question about
// updates installed at quit. One instance per process.
class KestroUpdater : public QObject, public UpdaterDelegate {
    Q_OBJECT
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates NOTIFY settingsChanged)
    Q_PROPERTY(bool automaticallyDownloadsUpdates READ automaticallyDownloadsUpdates NOTIFY settingsChanged)
    Q_PROPERTY(bool allowsAutomaticUpdates READ allowsAutomaticUpdates NOTIFY settingsChanged)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY settingsChanged)

public:
    KestroUpdater(UpdaterFactory factory, const TestHost::Environment& environment,
                  const std::optional<std::string>& feedAddress, QObject* parent = nullptr);
    // This machine's updater: no feed, so it never starts.
    static std::unique_ptr<KestroUpdater> live();

    bool startedUpdater() const { return startedUpdater_; }
    bool automaticallyChecksForUpdates() const { return automaticallyChecksForUpdates_; }
    bool automaticallyDownloadsUpdates() const { return automaticallyDownloadsUpdates_; }
    bool allowsAutomaticUpdates() const { return allowsAutomaticUpdates_; }
    bool canCheckForUpdates() const { return canCheckForUpdates_; }

    // A critical update is left to the framework; any other is handled here.
    bool willInstallUpdateOnQuit(const UpdateItem& item) override { return !item.isCritical; }

signals:
    void settingsChanged();

private:
    void mirror();

    std::unique_ptr<UpdaterFramework> updater_;
    bool startedUpdater_ = false;
    bool automaticallyChecksForUpdates_ = false;
    bool automaticallyDownloadsUpdates_ = false;
    bool allowsAutomaticUpdates_ = false;
    bool canCheckForUpdates_ = false;
};

}  // namespace vantorel
