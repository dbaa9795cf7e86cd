#pragma once

#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace vantorel::e2e {

// The real application started as a user would start it, on a home folder
// of the test's, and driven over its automation socket: clicks at items
// found by object name, key presses and screenshots. Reading an item's
// text or state is the test's eyes; every change goes through input.
class AppDriver {
public:
    // `home` holds HOME and the XDG folders; the socket lives in a private
    // folder of its own.
    explicit AppDriver(std::filesystem::path runFolder);
    ~AppDriver();

    // The environment the application runs with: HOME, the XDG folders and
    // the socket, with every test-host marker removed.
    QProcessEnvironment environment(const std::filesystem::path& home) const;

    // Stores, in `home`'s defaults, a user who has finished onboarding and
    // keeps the menu-bar icon off (unless asked for it): the window opens
    // straight on its content.
    static void makeReturningUser(const std::filesystem::path& home, bool withTrayIcon = false);

    // Runs `setup` in the application's process before it becomes the
    // application (after the fork, before the exec): only calls that are
    // safe there. For a case that needs a child of the application.
    void setChildSetup(std::function<void()> setup) { process_.setChildProcessModifier(std::move(setup)); }

    // Starts `program` with `arguments` and waits until its socket answers.
    bool start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
               std::chrono::seconds patience = std::chrono::seconds(60));
    // Quits the application; a running one is first asked whether its main
    // thread ever waited inside an event, and each time fails the case, as
    // does what it leaked.
    void stop();
    // Waits for the application to end by itself: its exit code, -1 after a
    // crash, none while it still runs.
    std::optional<int> waitForExit(std::chrono::milliseconds patience = std::chrono::seconds(30));

    std::optional<QJsonObject> request(const QJsonObject& message);
    bool click(const QString& name);
    bool key(const QString& name);
    // Turns the wheel over the named item, `notches` steps down (negative: up).
    bool scroll(const QString& name, int notches);
    bool screenshot(const QString& fileName);
    // Closes the main window as its title bar's close button does.
    bool closeWindow();
    // The item as the window shows it; none when no such item exists.
    std::optional<QJsonObject> find(const QString& name);
    bool isShown(const QString& name);
    QString text(const QString& name);
    QStringList shownNames(const QString& prefix);
    // Every text the window shows and every name it gives a screen reader,
    // each as "objectName: text"; a named window's (say "menuBarPanel")
    // instead of the main one's.
    QStringList shownTexts(const QString& window = {});

    // Polls until `condition` holds, letting the application work.
    static bool waitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds patience = std::chrono::seconds(30));

    const std::filesystem::path& socketPath() const { return socketPath_; }
    // The application's runtime folder (XDG_RUNTIME_DIR): a short private
    // one of the driver's unless a case names another, which must be this
    // user's alone and is removed by that case.
    const std::filesystem::path& runtimeFolder() const { return runtimeFolder_; }
    void setRuntimeFolder(std::filesystem::path folder) { runtimeFolder_ = std::move(folder); }
    const std::filesystem::path& screenshots() const { return screenshots_; }
    QString output() const;
    // The application's process id while it runs, else 0.
    qint64 processId() const { return process_.processId(); }
    // How the application ended, once it has.
    int exitCode() const { return process_.exitCode(); }

private:
    bool connectSocket();
    // Sends an input; says on the error stream why one was refused.
    bool act(const QJsonObject& message);
    void expectNoStalls();
    // Fails the case when the ended application's output holds a leak report.
    static void expectNoLeaks(const QString& written);
    void reportWhatIsShown();
    static QString threadsOf(qint64 pid);

    std::filesystem::path runFolder_;
    std::filesystem::path socketFolder_;
    std::filesystem::path socketPath_;
    std::filesystem::path runtimeFolder_;
    std::filesystem::path screenshots_;
    QProcess process_;
    QLocalSocket socket_;
    bool reportedFailure_ = false;
};

}  // namespace vantorel::e2e
