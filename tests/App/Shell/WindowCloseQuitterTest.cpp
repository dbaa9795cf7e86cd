/*
 * Checks when closing a window ends the application. CloseHarness joins a fake window system to a
 * WindowCloseQuitter, and a quit shows up as a count in terminationRequests once a turn has run.
 * Tests therefore close first, run turns next and read the count last. The icon and cleaning
 * answers come from two plain flags, so a test can flip them midway.
 */
#include <gtest/gtest.h>

#include "ShellFixture.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

// Windows, the menu-bar icon and the cleaning state of one case.
struct CloseHarness {
    // The cleaning probe outlives the harness, so the old one is saved here and put back by the
    // destructor; otherwise later callers would run a lambda whose this is gone.
    CloseHarness() {
        savedProbe_ = CleaningQuitGuard::isCleaningActive();
        CleaningQuitGuard::isCleaningActive() = [this] { return cleaning; };
        windows.quitter = &quitter;
        quitter.start();
    }
    ~CloseHarness() { CleaningQuitGuard::isCleaningActive() = savedProbe_; }

    FakeWindowSystem windows;
    bool showsMenuBarIcon = false;
    bool cleaning = false;
    // Declared after windows, which it refers to. The lambda reads the flag at each call, so a
    // change after construction counts.
    WindowCloseQuitter quitter{windows, [this] { return showsMenuBarIcon; }};

private:
    std::function<bool()> savedProbe_;
};

class CloseQuitterTest : public ::testing::Test, protected CloseHarness {};

}  // namespace

TEST_F(CloseQuitterTest, ClosingTheOnlyMainWindowQuitsOnTheNextTurn) {
    auto main = windows.addMainWindow();
    windows.close(main);
    EXPECT_EQ(windows.terminationRequests, 0);
    windows.runTurn();
    EXPECT_EQ(windows.terminationRequests, 1);
}

TEST_F(CloseQuitterTest, ClosingKeepsTheApplicationInEveryOtherCase) {
    struct Case {
        const char* name;
        std::function<void(CloseHarness&)> act;
    };
    const std::vector<Case> cases{
        {"MenuBarIconOn",
         [](CloseHarness& t) {
             t.showsMenuBarIcon = true;
             t.windows.close(t.windows.addMainWindow());
         }},
        {"AnotherMainWindowMinimized",
         [](CloseHarness& t) {
             auto main = t.windows.addMainWindow();
             auto other = t.windows.addMainWindow(false);
             t.windows.states[other].isMinimized = true;
             t.windows.close(main);
         }},
        {"ASheetCloses",
         [](CloseHarness& t) {
             t.windows.addMainWindow();
             auto sheet = t.windows.addMainWindow();
             t.windows.states[sheet].isSheet = true;
             t.windows.close(sheet);
         }},
        {"TheSuppressorCloses",
         [](CloseHarness& t) {
             t.windows.addMainWindow();
             suppressInitialWindows(t.quitter, t.windows);
         }},
        {"ReopenedInTheSameTurn",
         [](CloseHarness& t) {
             // The decision falls on the turn, not at the close, so a window revealed before that
             // turn keeps the application.
             auto main = t.windows.addMainWindow();
             t.windows.close(main);
             t.windows.reveal(main);
         }},
        {"NotStarted",
         [](CloseHarness& t) {
             WindowCloseQuitter idle(t.windows, [] { return false; });
             t.windows.quitter = &idle;
             t.windows.close(t.windows.addMainWindow());
             // Switched back before idle is destroyed, or the turns run later would meet a
             // dangling pointer.
             t.windows.quitter = &t.quitter;
         }},
    };
    for (const auto& c : cases) {
        // Nested in the fixture's own harness: each round saves the fixture's probe and restores
        // it on leaving.
        CloseHarness fresh;
        c.act(fresh);
        for (int turn = 0; turn < 3; ++turn) fresh.windows.runTurn();
        EXPECT_EQ(fresh.windows.terminationRequests, 0) << c.name;
    }
}

TEST_F(CloseQuitterTest, TheSuppressorClosesTheMainWindowsNowAndOnTheNextTwoTurns) {
    auto main = windows.addMainWindow();
    suppressInitialWindows(quitter, windows);
    EXPECT_EQ(windows.closed.size(), 1u);
    windows.states[main].isVisible = true;  // the framework shows it again
    windows.runTurn();
    windows.states[main].isVisible = true;
    windows.runTurn();
    windows.runTurn();
    // One close at once and one on each of the next two turns make 1 + 1 + 1 = 3.
    EXPECT_EQ(windows.closed.size(), 3u);
    EXPECT_FALSE(windows.states[main].isVisible);
    EXPECT_EQ(windows.terminationRequests, 0);
}

TEST_F(CloseQuitterTest, DuringACleanupTheLastWindowStaysAndTheQuitIsAsked) {
    cleaning = true;
    auto main = windows.addMainWindow();
    windows.close(main);
    EXPECT_TRUE(windows.states[main].isVisible) << "the window stays open";
    windows.runTurn();
    EXPECT_EQ(windows.terminationRequests, 1) << "the quit request passes the question";

    // Cleaning is still on, but with the icon shown this close would not quit, so nothing holds
    // the window.
    showsMenuBarIcon = true;
    windows.close(main);
    EXPECT_FALSE(windows.states[main].isVisible) << "a close that does not quit just closes";
}

TEST_F(CloseQuitterTest, RevealBringsTheFirstMainWindowForward) {
    EXPECT_FALSE(revealMainWindow(windows));
    auto main = windows.addMainWindow(false);
    EXPECT_TRUE(revealMainWindow(windows));
    EXPECT_EQ(windows.revealed, std::vector<WindowId>{main});
}
