#pragma once

#include <functional>
#include <memory>

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace vantorel {

// The few desktop services the reveal, copy and preview actions need. The
// system launcher talks to the real desktop; tests install a recorder so
// nothing opens on the machine that runs them.
class DesktopLauncher {
public:
    virtual ~DesktopLauncher() = default;

    // Asks the file manager to show these items selected (file URLs) and
    // returns at once; `done` runs later on the main thread, with false when
    // no file manager answered.
    virtual void showItemsInFileManager(const QStringList& fileUrls, std::function<void(bool shown)> done) = 0;
    // Opens a file or folder with its default application.
    virtual bool openUrl(const QUrl& url) = 0;
    // Replaces the clipboard's contents with plain text.
    virtual void setClipboardText(const QString& text) = 0;

    static std::shared_ptr<DesktopLauncher> shared();
    static void setShared(std::shared_ptr<DesktopLauncher> launcher);
};

// The freedesktop file manager interface over D-Bus, the default
// applications (xdg-open through QDesktopServices) and the application's
// clipboard. Under a test host it opens nothing and answers as if it had,
// unless it was given a bus of its own.
class SystemDesktopLauncher final : public DesktopLauncher {
public:
    SystemDesktopLauncher();
    // On another bus than the session's, waiting `timeoutMs` for an answer;
    // tests use a private bus.
    SystemDesktopLauncher(QDBusConnection bus, int timeoutMs);

    void showItemsInFileManager(const QStringList& fileUrls, std::function<void(bool shown)> done) override;
    bool openUrl(const QUrl& url) override;
    void setClipboardText(const QString& text) override;

private:
    QDBusConnection bus_;
    int timeoutMs_;
    bool ownBus_ = false;
};

}  // namespace vantorel
