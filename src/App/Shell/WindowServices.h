#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <vector>

#include "App/Launch/DockIconPolicy.h"
#include "App/Launch/WindowRules.h"

class QWindow;

namespace vantorel {

// Runs `work` on the main thread after everything already queued there: the
// one way the shell defers work to the next turn of the event loop.
void onNextRunloopTurn(std::function<void()> work);

// Main windows carry object names with this prefix.
inline constexpr const char* mainWindowPrefix = "kestro.main-";

using WindowId = std::uintptr_t;

// The application's windows as the shell's services see them.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    virtual std::vector<WindowId> windows() const = 0;
    virtual WindowRules::WindowState state(WindowId window) const = 0;
    // Closes the window; the close passes the quitter like any other.
    virtual void close(WindowId window) = 0;
    // Brings the window back from the task bar and to the front.
    virtual void reveal(WindowId window) = 0;
    // Asks the application to quit; the quit guard still applies.
    virtual void requestTermination() = 0;
    virtual void afterCurrentTurn(std::function<void()> work) = 0;
};

// Whether a cleanup runs; asked before any quit. Always false until the
// start-up wiring installs the store's answer.
namespace CleaningQuitGuard {
std::function<bool()>& isCleaningActive();
}

// Quits when the user closes the last main window while the menu-bar icon
// is off, and turns such a close during a cleanup into a quit request so it
// passes the quit question. Inactive until started.
class WindowCloseQuitter {
public:
    WindowCloseQuitter(WindowSystem& windows, std::function<bool()> showsMenuBarIcon);

    void start() { isStarted_ = true; }
    bool isStarted() const { return isStarted_; }

    // Called as a window is about to close; false keeps the window open.
    bool windowWillClose(WindowId window);
    bool closeWouldQuit(WindowId window) const;
    // Closes a window so that the close never quits.
    void closeWithoutQuitting(WindowId window);

    std::vector<WindowId> mainWindows() const;

private:
    bool anyOnScreenMainWindow(WindowId except) const;

    WindowSystem& windows_;
    std::function<bool()> showsMenuBarIcon_;
    bool isStarted_ = false;
    bool closingItself_ = false;
};

// Closes the main windows at a windowless launch: now and on each of the
// next two turns, which catches a window opened after launch finished.
void suppressInitialWindows(WindowCloseQuitter& quitter, WindowSystem& windows);

// Shows the window again (out of the task bar too), raises it and asks for
// the keyboard focus.
void revealWindow(QWindow& window);

// Brings the first main window forward; false when there is none.
bool revealMainWindow(WindowSystem& windows);

// The live window system over the application's Qt windows. Main windows
// are kept 980 points wide and at least 600 tall, and every close of a
// window passes the quitter.
class QtWindowSystem final : public QObject, public WindowSystem {
    Q_OBJECT
public:
    explicit QtWindowSystem(std::function<void()> requestTermination, QObject* parent = nullptr);

    // Watches every window of the application for closes and resizes.
    void install(WindowCloseQuitter& quitter);

    std::vector<WindowId> windows() const override;
    WindowRules::WindowState state(WindowId window) const override;
    void close(WindowId window) override;
    void reveal(WindowId window) override;
    void requestTermination() override { requestTermination_(); }
    void afterCurrentTurn(std::function<void()> work) override { onNextRunloopTurn(std::move(work)); }

    static QWindow* window(WindowId id);
    static void applyWindowSizePolicy(QWindow& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> requestTermination_;
    WindowCloseQuitter* quitter_ = nullptr;
};

// A main window's flags under `policy`: the tool kind without a Dock icon,
// the plain window kind with one; every other flag kept.
Qt::WindowFlags windowFlagsForPolicy(Qt::WindowFlags flags, ActivationPolicy policy);

// The Dock icon policy on this desktop: without a Dock icon the main
// windows stay off the task bar.
class QtActivationPolicyHost final : public ActivationPolicyHost {
public:
    explicit QtActivationPolicyHost(WindowSystem& windows) : windows_(windows) {}
    ActivationPolicy currentActivationPolicy() const override { return policy_; }
    bool isShowingModal() const override;
    bool hasRevealableWindow() const override;
    bool setPolicy(ActivationPolicy policy) override;
    void revealWindow() override { revealMainWindow(windows_); }
    void afterCurrentRunloopTurn(std::function<void()> work) override { onNextRunloopTurn(std::move(work)); }

private:
    WindowSystem& windows_;
    ActivationPolicy policy_ = ActivationPolicy::regular;
};

// The application's live window services, created on first use after the
// application object exists.
struct LiveWindows {
    QtWindowSystem system;
    WindowCloseQuitter quitter;
    QtActivationPolicyHost dockHost;

    static LiveWindows& shared();
    // Who asks the application to quit (the delegate); set at start-up.
    static std::function<void()>& terminationHandler();

private:
    LiveWindows();
};

namespace DockIcon {
// Applies the wish to the running application's windows.
void apply(bool hidesDockIcon);
}  // namespace DockIcon

}  // namespace vantorel
