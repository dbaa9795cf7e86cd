/*
 * Checks how the main window is recognised, revealed or opened, and how a dock policy changes
 * window flags, using real QWindow objects. The presenter is driven through static hooks that the
 * fixture resets around each test. Some effects arrive only with later events, so tests call pump
 * before reading them. The dock tests do without the fixture and use LiveWindows and
 * windowFlagsForPolicy.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <memory>

#include "App/Shell/AppWindowPresenter.h"
#include "App/Shell/WindowServices.h"

using namespace vantorel;

namespace {

// The window is returned hidden and belongs to the caller. A frameless flag stands for a missing
// title bar.
std::unique_ptr<QWindow> makeWindow(const char* name, Qt::WindowType type = Qt::Window, bool titled = true) {
    auto window = std::make_unique<QWindow>();
    window->setObjectName(QString::fromLatin1(name));
    Qt::WindowFlags flags = type;
    if (!titled) flags |= Qt::FramelessWindowHint;
    window->setFlags(flags);
    return window;
}

// Runs several rounds because handling one event can queue work for a later one; the fixed count
// keeps it from waiting forever.
void pump() {
    for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
}

class Presenter : public ::testing::Test {
protected:
    void SetUp() override {
        AppWindowPresenter::registerOpenWindowAction({});
        AppWindowPresenter::activateApplication() = [this] { ++activations; };
    }
    // The hooks are static and outlive the test, so lambdas holding this or a test's locals must
    // be replaced here.
    void TearDown() override {
        AppWindowPresenter::registerOpenWindowAction({});
        AppWindowPresenter::activateApplication() = [] {};
    }

    int activations = 0;
};

TEST_F(Presenter, OnlyATitledNamedWindowThatIsNoPopupIsTheMainWindow) {
    // Each rejected row breaks one condition: no title bar, a popup, an empty name, no "-1" after
    // "kestro.main", or another prefix.
    const struct {
        const char* name;
        Qt::WindowType type;
        bool titled;
        bool isMain;
    } cases[] = {
        {"kestro.main-1", Qt::Window, true, true}, {"kestro.main-1", Qt::Window, false, false},
        {"kestro.main-1", Qt::Popup, true, false}, {"", Qt::Window, true, false},
        {"kestro.main", Qt::Window, true, false},  {"kestro.menu-1", Qt::Window, true, false},
    };
    for (const auto& example : cases) {
        const auto window = makeWindow(example.name, example.type, example.titled);
        EXPECT_EQ(MainWindowLocator::isAppWindow(*window), example.isMain) << example.name << " " << example.type;
    }
}

TEST_F(Presenter, TheFirstOfTwoMainWindowsWins) {
    const auto panel = makeWindow("kestro.menu-1", Qt::Popup);
    const auto first = makeWindow("kestro.main-1");
    const auto second = makeWindow("kestro.main-2");
    // The panel comes first in the list but is skipped; among main windows the list order decides.
    EXPECT_EQ(MainWindowLocator::appWindow({panel.get(), first.get(), second.get()}), first.get());
    EXPECT_EQ(MainWindowLocator::appWindow({panel.get()}), nullptr);
    EXPECT_TRUE(AppWindowPresenter::needsNewWindow({panel.get()}));
    EXPECT_FALSE(AppWindowPresenter::needsNewWindow({second.get()}));
}

TEST_F(Presenter, RevealBringsBackAMinimizedMainWindow) {
    const auto window = makeWindow("kestro.main-1");
    window->showMinimized();
    pump();
    AppWindowPresenter::reveal();
    pump();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->windowStates().testFlag(Qt::WindowMinimized));
    // Bringing back an existing window does not go through the activation hook.
    EXPECT_EQ(activations, 0);
}

TEST_F(Presenter, WithoutAMainWindowTheRegisteredActionOpensOneAndItIsRevealed) {
    std::unique_ptr<QWindow> opened;
    QStringList groups;
    // The action receives the bare group "kestro.main", while the window it makes carries a
    // numbered name.
    AppWindowPresenter::registerOpenWindowAction([&](const QString& group) {
        groups << group;
        opened = makeWindow("kestro.main-2");
    });
    const auto panel = makeWindow("kestro.menu-1", Qt::Popup);
    AppWindowPresenter::reveal();
    ASSERT_TRUE(opened);
    // Revealing the new window waits for the event loop, so it is still hidden right after the
    // call.
    EXPECT_FALSE(opened->isVisible());
    pump();
    EXPECT_EQ(groups, QStringList{QStringLiteral("kestro.main")});
    EXPECT_TRUE(opened->isVisible());
}

TEST_F(Presenter, WithNoWindowAndNoActionRevealOnlyActivates) {
    AppWindowPresenter::reveal();
    pump();
    EXPECT_EQ(activations, 1);
}

}  // namespace

namespace {

// The main window kept off the task bar and then given back its place stays
// a main window throughout: closing it must still be able to quit, and a
// second start must still find it.
TEST(DockIconWindows, HidingAndShowingTheTaskBarEntryKeepsTheWindowAMainWindow) {
    auto& live = LiveWindows::shared();
    const auto window = makeWindow("kestro.main-1");
    window->show();
    pump();
    // The id is the window's address, so it holds only while the window lives.
    const auto id = reinterpret_cast<WindowId>(window.get());
    // Goes back and forth twice, and ends on regular so the shared dock host is not left on
    // accessory.
    const struct {
        ActivationPolicy policy;
        Qt::WindowType kind;
    } steps[] = {{ActivationPolicy::accessory, Qt::Tool},
                 {ActivationPolicy::regular, Qt::Window},
                 {ActivationPolicy::accessory, Qt::Tool},
                 {ActivationPolicy::regular, Qt::Window}};
    for (const auto& step : steps) {
        ASSERT_TRUE(live.dockHost.setPolicy(step.policy));
        pump();
        EXPECT_EQ(window->type(), step.kind);
        EXPECT_TRUE(live.system.state(id).isMainWindow) << int(step.policy);
        EXPECT_TRUE(MainWindowLocator::isAppWindow(*window)) << int(step.policy);
    }
    // Closing it now, the last main window, would quit with the tray off.
    EXPECT_TRUE(WindowRules::shouldQuit(false, false, live.system.state(id).isOnScreenMainWindow(), false));
    window->hide();
}

TEST(DockIconWindows, OnlyTheWindowKindChangesWithThePolicy) {
    const Qt::WindowFlags other = Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    for (const auto kind : {Qt::Window, Qt::Tool}) {
        const auto hidden = windowFlagsForPolicy(other | kind, ActivationPolicy::accessory);
        // Qt::Tool includes the Qt::Window bit (0xb against 0x1), so the kind is compared under
        // the mask; testing that bit alone could not tell them apart.
        EXPECT_EQ(hidden & Qt::WindowType_Mask, Qt::Tool);
        EXPECT_EQ(hidden & ~Qt::WindowType_Mask, other);
        const auto shown = windowFlagsForPolicy(other | kind, ActivationPolicy::regular);
        EXPECT_EQ(shown & Qt::WindowType_Mask, Qt::Window);
        EXPECT_EQ(shown & ~Qt::WindowType_Mask, other);
    }
}

}  // namespace
