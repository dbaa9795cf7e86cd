/*
 * Creates the update framework through a factory, with itself as the delegate, and copies the
 * framework's settings into members that back the properties.
 */
#include "App/Shell/KestroUpdater.h"

namespace vantorel {

KestroUpdater::KestroUpdater(UpdaterFactory factory, const TestHost::Environment& environment,
                             const std::optional<std::string>& feedAddress, QObject* parent)
    : QObject(parent), startedUpdater_(UpdaterPolicy::startsUpdater(environment, feedAddress)) {
    // The start decision is already made in the initialiser list, since the factory needs it.
    updater_ = factory(startedUpdater_, *this);
    automaticallyChecksForUpdates_ = updater_->automaticallyChecksForUpdates();
    mirror();
    // Set after the first mirror(), so the members hold real values before any change is reported.
    updater_->setChangeHandler([this] { mirror(); });
}

std::unique_ptr<KestroUpdater> KestroUpdater::live() {
    return std::make_unique<KestroUpdater>(UpdaterPolicy::nullFactory(), TestHost::processEnvironment(),
                                           UpdaterPolicy::feedAddress());
}

void KestroUpdater::mirror() {
    // The automatic-check flag is read once at creation; the others follow.
    canCheckForUpdates_ = updater_->canCheckForUpdates();
    // Copied without comparing, so settingsChanged may fire with nothing changed.
    automaticallyDownloadsUpdates_ = updater_->automaticallyDownloadsUpdates();
    allowsAutomaticUpdates_ = updater_->allowsAutomaticUpdates();
    emit settingsChanged();
}

}  // namespace vantorel
