#include "Utilities/State/DesktopLauncher.h"

#include <mutex>

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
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
    std::lock_guard lock(launcherLock);
    sharedLauncher = std::move(launcher);
}

bool SystemDesktopLauncher::showItemsInFileManager(const QStringList& fileUrls) {
    if (TestHost::isActive()) return true;
    auto call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << fileUrls << QString();
    const auto reply = QDBusConnection::sessionBus().call(call, QDBus::Block, fileManagerTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        logf("desktop", "file manager did not show the items: {}", reply.errorMessage().toStdString());
        return false;
    }
    return true;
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
