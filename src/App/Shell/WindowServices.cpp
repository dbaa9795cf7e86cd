/*
 * Decides what closing, showing and hiding the application's windows means for the running
 * process. Qt events enter through the application-wide filter of QtWindowSystem, which asks
 * WindowCloseQuitter about closes and applies the size policy to main windows. The quitter knows
 * windows only as ids and states from WindowSystem, and defers its quit requests to a later turn,
 * when the close has taken effect. LiveWindows ties these together with the Dock policy host,
 * which swaps window kinds.
 */
#include "App/Shell/WindowServices.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "App/Launch/StartupPreferences.h"
#include "Platform/UserDefaults.h"
#include "Utilities/AppSupportFolder.h"

namespace vantorel {

void onNextRunloopTurn(std::function<void()> work) {
    // The application object is the timer's context: it must exist already, and the work runs in
    // its thread.
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(work));
}

// Hands out the stored function by reference, so assigning to the result installs a new probe for
// later callers.
std::function<bool()>& CleaningQuitGuard::isCleaningActive() {
    static std::function<bool()> probe = [] { return false; };
    return probe;
}

// ---- Close quitter ------------------------------------------------------------

WindowCloseQuitter::WindowCloseQuitter(WindowSystem& windows, std::function<bool()> showsMenuBarIcon)
    : windows_(windows), showsMenuBarIcon_(std::move(showsMenuBarIcon)) {}

std::vector<WindowId> WindowCloseQuitter::mainWindows() const {
    std::vector<WindowId> main;
    for (auto window : windows_.windows())
        if (windows_.state(window).isMainWindow) main.push_back(window);
    return main;
}

bool WindowCloseQuitter::anyOnScreenMainWindow(WindowId except) const {
    const auto all = windows_.windows();
    // Ids are window addresses, so passing 0 as the exception matches no window and asks about
    // them all.
    return std::any_of(all.begin(), all.end(), [&](WindowId window) {
        return window != except && windows_.state(window).isOnScreenMainWindow();
    });
}

bool WindowCloseQuitter::closeWouldQuit(WindowId window) const {
    return WindowRules::shouldQuit(showsMenuBarIcon_(), closingItself_, windows_.state(window).isOnScreenMainWindow(),
                                   anyOnScreenMainWindow(window));
}

// Lets the close through unless it would quit during a cleanup. Example: the last main window
// closes with the menu-bar icon off. Without a cleanup this answers true and the quit follows a
// turn later; if a cleanup turns the decision into quitInstead, it answers false, the window stays
// and only the quit request goes out.
bool WindowCloseQuitter::windowWillClose(WindowId window) {
    if (!isStarted_ || !closeWouldQuit(window)) return true;
    const auto& isCleaning = CleaningQuitGuard::isCleaningActive();
    if (WindowRules::windowCloseDecision(isCleaning && isCleaning(), true) == WindowRules::CloseDecision::quitInstead) {
        windows_.afterCurrentTurn([this] { windows_.requestTermination(); });
        return false;
    }
    // Looked at again on the next turn: a window reopened meanwhile keeps
    // the application running.
    windows_.afterCurrentTurn([this] {
        // The closing window was still on screen when the decision was made, so it can be counted
        // only now. The menu-bar setting is not read again.
        if (!anyOnScreenMainWindow(0)) windows_.requestTermination();
    });
    return true;
}

void WindowCloseQuitter::closeWithoutQuitting(WindowId window) {
    // The flag is up only while close() runs, covering the close event handled inside that call.
    // The earlier value is put back rather than false, so a nested call does not lower the flag
    // for the outer one.
    const bool wasClosing = std::exchange(closingItself_, true);
    windows_.close(window);
    closingItself_ = wasClosing;
}

void suppressInitialWindows(WindowCloseQuitter& quitter, WindowSystem& windows) {
    auto closeAll = [&quitter] {
        for (auto window : quitter.mainWindows()) quitter.closeWithoutQuitting(window);
    };
    closeAll();
    // The third round is queued from within the second, which puts it a full turn later. The
    // quitter and the window system are held by reference and must outlive both turns.
    windows.afterCurrentTurn([closeAll, &windows] {
        closeAll();
        windows.afterCurrentTurn(closeAll);
    });
}

bool revealMainWindow(WindowSystem& windows) {
    // Hidden and minimized main windows count too; only the kind of window matters here.
    for (auto window : windows.windows())
        if (windows.state(window).isMainWindow) {
            windows.reveal(window);
            return true;
        }
    return false;
}

// ---- Qt windows ----------------------------------------------------------------

QtWindowSystem::QtWindowSystem(std::function<void()> requestTermination, QObject* parent)
    : QObject(parent), requestTermination_(std::move(requestTermination)) {}

void QtWindowSystem::install(WindowCloseQuitter& quitter) {
    // The first quitter stays for good. It is not owned, so it must live as long as events are
    // filtered.
    if (quitter_) return;
    quitter_ = &quitter;
    QCoreApplication::instance()->installEventFilter(this);
}

QWindow* QtWindowSystem::window(WindowId id) {
    // The id is compared with the windows that exist now and never turned back into a pointer, so
    // the id of a destroyed window gives null instead of a dangling pointer.
    for (auto* window : QGuiApplication::topLevelWindows())
        if (reinterpret_cast<WindowId>(window) == id) return window;
    return nullptr;
}

std::vector<WindowId> QtWindowSystem::windows() const {
    std::vector<WindowId> ids;
    for (auto* window : QGuiApplication::topLevelWindows()) ids.push_back(reinterpret_cast<WindowId>(window));
    return ids;
}

WindowRules::WindowState QtWindowSystem::state(WindowId id) const {
    auto* window = QtWindowSystem::window(id);
    if (!window) return {};
    // Qt calls a minimized window visible. Here the two are kept apart: a shown, minimized window
    // reports isMinimized only, and a hidden one reports neither.
    const bool minimized = window->windowStates().testFlag(Qt::WindowMinimized);
    // The tool kind is accepted as well, because setPolicy turns main windows into tool windows
    // when the Dock icon is hidden; they must still be found afterwards.
    return {
        .isMainWindow = window->objectName().startsWith(QLatin1String(mainWindowPrefix)) &&
                        (window->type() == Qt::Window || window->type() == Qt::Tool),
        .isSheet = window->transientParent() != nullptr,
        .isVisible = window->isVisible() && !minimized,
        .isMinimized = window->isVisible() && minimized,
    };
}

void QtWindowSystem::close(WindowId id) {
    if (auto* window = QtWindowSystem::window(id)) window->close();
}

void revealWindow(QWindow& window) {
    if (window.windowStates().testFlag(Qt::WindowMinimized))
        window.showNormal();
    else
        window.show();
    window.raise();
    window.requestActivate();
}

void QtWindowSystem::reveal(WindowId id) {
    if (auto* window = QtWindowSystem::window(id)) revealWindow(*window);
}

void QtWindowSystem::applyWindowSizePolicy(QWindow& window) {
    using namespace WindowRules;
    // Equal minimum and maximum widths fix the width, while the height stays free above its
    // minimum.
    window.setMinimumSize(QSize(static_cast<int>(fixedWidth), static_cast<int>(minimumHeight)));
    window.setMaximumSize(QSize(static_cast<int>(fixedWidth), (1 << 24) - 1));  // the largest height a window takes
    const QRect geometry = window.geometry();
    auto clamped =
        clampFrame({double(geometry.x()), double(geometry.y()), double(geometry.width()), double(geometry.height())});
    // Setting the geometry can raise another Resize, which leads through eventFilter back here;
    // when clampFrame has no correction to give, nothing is set.
    if (clamped) window.setGeometry(QRect(int(clamped->x), int(clamped->y), int(clamped->width), int(clamped->height)));
}

// Installed on the application, so it sees the events of every object there; whatever is not a
// window passes straight through.
bool QtWindowSystem::eventFilter(QObject* watched, QEvent* event) {
    auto* window = qobject_cast<QWindow*>(watched);
    if (!window || !quitter_) return false;
    const WindowId id = reinterpret_cast<WindowId>(window);
    switch (event->type()) {
    case QEvent::Close:
        if (!quitter_->windowWillClose(id)) {
            // Both steps are needed: ignoring the event tells Qt the close was refused, and
            // returning true keeps the window from handling it.
            event->ignore();
            return true;
        }
        break;
    case QEvent::Show:
    case QEvent::Resize:
        if (state(id).isMainWindow) applyWindowSizePolicy(*window);
        break;
    default:
        break;
    }
    return false;
}

// ---- Dock icon -------------------------------------------------------------------

Qt::WindowFlags windowFlagsForPolicy(Qt::WindowFlags flags, ActivationPolicy policy) {
    // Only the kind bits are replaced. A frameless tool window, 0x80b, loses its low byte to
    // become 0x800 and gains Qt::Window, 0x01, giving 0x801: still frameless, now a plain window.
    const Qt::WindowType kind = policy == ActivationPolicy::accessory ? Qt::Tool : Qt::Window;
    return (flags & ~Qt::WindowType_Mask) | kind;
}

bool QtActivationPolicyHost::isShowingModal() const {
    return QGuiApplication::modalWindow() != nullptr;
}

bool QtActivationPolicyHost::hasRevealableWindow() const {
    // The same test as in revealMainWindow, so a true answer means that call has a window to bring
    // forward.
    for (auto window : windows_.windows())
        if (windows_.state(window).isMainWindow) return true;
    return false;
}

bool QtActivationPolicyHost::setPolicy(ActivationPolicy policy) {
    // Recorded even when no main window exists; the loop below reaches only those that exist now.
    policy_ = policy;
    // A tool window stays off the task bar on the desktops that honour it.
    // The kind is swapped whole: the tool kind shares bits with the plain
    // window's, and clearing them bit by bit left a window of no kind, which
    // no longer counted as a main window, so closing it never quit.
    for (auto id : windows_.windows())
        if (auto* window = QtWindowSystem::window(id); window && windows_.state(id).isMainWindow)
            window->setFlags(windowFlagsForPolicy(window->flags(), policy));
    return true;
}

// The members are built in the order they are declared: the quitter and the Dock host keep
// references to the window system, so it must come first. The menu-bar setting is read from the
// defaults at each decision, so a change stored by StartupPreferenceStore counts from the next
// close.
LiveWindows::LiveWindows()
    : system([] {
          // Looked up when a quit is requested, so the handler may be set after this object is
          // built; while it is empty, the request does nothing.
          if (auto& handler = terminationHandler()) handler();
      }),
      quitter(system, [] { return StartupPreferences::persistedShowsMenuBarIcon(*standardUserDefaults()); }),
      dockHost(system) {
    // Only routes the events: until start() is called on the quitter, it lets every close through.
    system.install(quitter);
}

LiveWindows& LiveWindows::shared() {
    // Never deleted, so the references handed out and the work queued with them stay valid until
    // the process ends.
    static auto* windows = new LiveWindows();
    return *windows;
}

std::function<void()>& LiveWindows::terminationHandler() {
    static std::function<void()> handler;
    return handler;
}

void DockIcon::apply(bool hidesDockIcon) {
    DockIconPolicy::apply(hidesDockIcon, LiveWindows::shared().dockHost);
}

}  // namespace vantorel
