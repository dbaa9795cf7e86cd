#pragma once

#include <functional>

#include <QObject>

#include <qcoro/qcorotask.h>

namespace vantorel::shell {

// What the views need of the application that shows them, and nothing
// more: the object the window binds to, the work the window's start-up
// awaits, and the two requests the tray panel makes. The application
// implements it and registers itself; the views never include the
// application's own headers. Main thread only.
class ShellApplication {
public:
    // What the main window's start-up needs: the overdue scheduled cleanup
    // it awaits first, and whether it runs under a test host or a design
    // preview, where it starts nothing.
    struct WindowStartup {
        std::function<QCoro::Task<>()> overdueSweep;
        bool isRunningAsTestHost = false;
        bool isRunningPreview = false;
    };

    virtual ~ShellApplication() = default;

    // The application object as QML sees it (`Shell.app`): its stores,
    // commands and window state, read by property name.
    virtual QObject* qmlObject() = 0;
    virtual WindowStartup windowStartup() const = 0;
    // The user wants the window in front.
    virtual void revealWindow() = 0;
    // A quit request; the application may ask first.
    virtual void requestTermination() = 0;

    // The one the process runs, once it registered; none before.
    static ShellApplication* current() { return current_; }
    static void setCurrent(ShellApplication* application) { current_ = application; }

private:
    inline static ShellApplication* current_ = nullptr;
};

}  // namespace vantorel::shell
