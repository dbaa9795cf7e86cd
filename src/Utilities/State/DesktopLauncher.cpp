/*
 * Reaches the desktop through one replaceable launcher: callers fetch it with `shared`, which
 * builds the system launcher on first use, and then use it outside the lock. Showing items goes
 * over D-Bus without blocking and reports through a callback, while opening a URL and setting the
 * clipboard go straight to Qt.
 */
#include "Utilities/State/DesktopLauncher.h"

#include <mutex>

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QGuiApplication>

#include "Platform/Log.h"
#include "Utilities/TestHost.h"

namespace vantorel {
namespace {

std::mutex launcherLock;
std::shared_ptr<DesktopLauncher> sharedLauncher;

// A file manager that does not answer within this time is taken as absent.
constexpr int fileManagerTimeoutMs = 3000;

}  // namespace

std::shared_ptr<DesktopLauncher> DesktopLauncher::shared() {
    std::lock_guard lock(launcherLock);
    if (!sharedLauncher) sharedLauncher = std::make_shared<SystemDesktopLauncher>();
    return sharedLauncher;
}

void DesktopLauncher::setShared(std::shared_ptr<DesktopLauncher> launcher) {
    // Setting null makes the next `shared` call build a new system launcher. Callers still holding
    // the old one keep it alive through their own pointer.
    std::lock_guard lock(launcherLock);
    sharedLauncher = std::move(launcher);
}

SystemDesktopLauncher::SystemDesktopLauncher()
    : bus_(QDBusConnection::sessionBus()), timeoutMs_(fileManagerTimeoutMs) {}

// `ownBus_` lets file manager calls through under a test host; `openUrl` does not look at it.
SystemDesktopLauncher::SystemDesktopLauncher(QDBusConnection bus, int timeoutMs)
    : bus_(std::move(bus)), timeoutMs_(timeoutMs), ownBus_(true) {}

// Never waits for the reply: a slow or absent file manager must not freeze
// the window, so the answer (or the time-out) arrives as a later event.
void SystemDesktopLauncher::showItemsInFileManager(const QStringList& fileUrls, std::function<void(bool shown)> done) {
    if (TestHost::isActive() && !ownBus_) {
        // On this path the callback runs before the method returns.
        if (done) done(true);
        return;
    }
    auto call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << fileUrls << QString();
    // The application object owns the watcher until the `finished` handler schedules its deletion;
    // `deleteLater` is needed because the watcher is still emitting at that point.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, timeoutMs_), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         const bool shown = !finished->isError();
                         if (!shown)
                             logf("desktop", "file manager did not show the items: {}",
                                  finished->error().message().toStdString());
                         if (done) done(shown);
                     });
}

bool SystemDesktopLauncher::openUrl(const QUrl& url) {
    if (TestHost::isActive()) return true;
    return QDesktopServices::openUrl(url);
}

void SystemDesktopLauncher::setClipboardText(const QString& text) {
    auto* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    clipboard->clear();
    clipboard->setText(text);
}

}  // namespace vantorel
