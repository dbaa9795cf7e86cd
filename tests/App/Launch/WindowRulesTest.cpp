/*
 * Checks the rules for the main window's frame and closing, the Dock icon policy, the appearance
 * mode and the start of the updater. The window rules are called as plain functions on values, so
 * no real window is needed. The Dock policy talks to a recording host that holds back deferred
 * work until the test runs a turn, while the appearance tests read from in-memory defaults.
 */
#include <gtest/gtest.h>

#include <deque>

#include "App/Launch/AppearanceMode.h"
#include "App/Launch/DockIconPolicy.h"
#include "App/Launch/UpdaterFramework.h"
#include "App/Launch/WindowRules.h"
#include "Platform/UserDefaults.h"

using namespace vantorel;
using WindowRules::Frame;

TEST(WindowFrameClamp, KeepsTheRightAndTopEdgesAndLeavesNearlyRightFramesAlone) {
    struct Case {
        Frame frame;
        // No value means that the frame is acceptable and must not be touched.
        std::optional<Frame> expected;
    };
    // Keeping the right edge means moving x: a frame at 50 with width 900 ends at 950, so at width
    // 980 it starts at 950 - 980 = -30, even though that is negative. Width 980.3 and height 599.6
    // are close enough to 980 and 600 to be left alone.
    const std::vector<Case> cases{
        // Restored too wide and too short: right edge 1300 and top edge 40 stay.
        {{100, 40, 1200, 500}, Frame{320, 40, 980, 600}},
        {{0, 0, 980.3, 700}, std::nullopt},
        {{0, 0, 980, 599.6}, std::nullopt},
        {{50, 10, 900, 800}, Frame{-30, 10, 980, 800}},
        {{0, 0, 980, 300}, Frame{0, 0, 980, 600}},
    };
    for (const auto& [frame, expected] : cases) {
        auto clamped = WindowRules::clampFrame(frame);
        EXPECT_EQ(clamped, expected) << frame.width << "x" << frame.height;
        // The edges are also compared with the input frame, so a wrongly typed expectation in the
        // table would not pass unnoticed.
        if (clamped) {
            EXPECT_DOUBLE_EQ(clamped->x + clamped->width, frame.x + frame.width);
            EXPECT_DOUBLE_EQ(clamped->y, frame.y);
        }
    }
}

TEST(WindowFrameClamp, ADragEndsAtTheFixedWidthAndNeverBelowTheMinimumHeight) {
    // The width becomes 980 whether the drag asks for 1100 or 700. The height is raised to 600
    // when it is lower, and 812 passes unchanged.
    EXPECT_EQ(WindowRules::resizeProposal({1100, 550}), (WindowRules::Size{980, 600}));
    EXPECT_EQ(WindowRules::resizeProposal({700, 600}), (WindowRules::Size{980, 600}));
    EXPECT_EQ(WindowRules::resizeProposal({980, 812}), (WindowRules::Size{980, 812}));
}

TEST(WindowCloseRule, QuitsOnlyForTheUsersCloseOfTheLastMainWindowWithTheIconOff) {
    // icon, closed by the application, closing an on-screen main window, another on screen
    EXPECT_TRUE(WindowRules::shouldQuit(false, false, true, false));
    // This line and the next three each flip one argument of the quitting case above, showing that
    // each condition is needed by itself.
    EXPECT_FALSE(WindowRules::shouldQuit(true, false, true, false));
    EXPECT_FALSE(WindowRules::shouldQuit(false, true, true, false));
    EXPECT_FALSE(WindowRules::shouldQuit(false, false, false, false));
    EXPECT_FALSE(WindowRules::shouldQuit(false, false, true, true));

    // A minimized main window counts as on screen although isVisible is left unset, while a sheet
    // does not count even when it is visible.
    WindowRules::WindowState minimized{.isMainWindow = true, .isMinimized = true};
    WindowRules::WindowState sheet{.isMainWindow = true, .isSheet = true, .isVisible = true};
    WindowRules::WindowState hidden{.isMainWindow = true};
    EXPECT_TRUE(minimized.isOnScreenMainWindow());
    EXPECT_FALSE(sheet.isOnScreenMainWindow());
    EXPECT_FALSE(hidden.isOnScreenMainWindow());

    using WindowRules::CloseDecision;
    // Of the combinations tried, just the one with both arguments true turns the close into a
    // quit.
    EXPECT_EQ(WindowRules::windowCloseDecision(true, true), CloseDecision::quitInstead);
    EXPECT_EQ(WindowRules::windowCloseDecision(true, false), CloseDecision::close);
    EXPECT_EQ(WindowRules::windowCloseDecision(false, true), CloseDecision::close);
}

namespace {

// Keeps the activation policy in memory and counts what DockIconPolicy asks for. Deferred work
// stays in nextTurn until runTurn is called, so a test can look at the state between the policy
// change and the reveal.
class RecordingHost final : public ActivationPolicyHost {
public:
    ActivationPolicy policy = ActivationPolicy::regular;
    bool modal = false;
    bool hasWindow = true;
    bool setSucceeds = true;
    int sets = 0;
    int reveals = 0;
    std::deque<std::function<void()>> nextTurn;

    ActivationPolicy currentActivationPolicy() const override { return policy; }
    bool isShowingModal() const override { return modal; }
    bool hasRevealableWindow() const override { return hasWindow; }
    bool setPolicy(ActivationPolicy target) override {
        // Counted before the outcome is applied, so a refused change still shows as one attempt,
        // as RefusedChange expects.
        ++sets;
        if (setSucceeds) policy = target;
        return setSucceeds;
    }
    void revealWindow() override { ++reveals; }
    void afterCurrentRunloopTurn(std::function<void()> work) override { nextTurn.push_back(std::move(work)); }
    void runTurn() {
        // The queue is emptied before its work runs. Work that queues more work therefore does not
        // alter the list being walked, and the new work waits for the next runTurn.
        auto queued = std::exchange(nextTurn, {});
        for (auto& work : queued) work();
    }
};

}  // namespace

TEST(DockIconPolicy, ChangesThePolicyOutsideModalsAndRevealsTheWindowOnTheNextTurn) {
    struct Case {
        const char* name;
        ActivationPolicy current;
        bool modal, hasWindow, setSucceeds, hide;
        int expectSets, expectReveals;
    };
    // Hiding asks for the accessory policy and showing asks for the regular one. The last two rows
    // differ in more than direction: without a window, hiding reveals nothing, but showing still
    // asks for a reveal. A refused change, or one that is already in force, leads to no reveal.
    const std::vector<Case> cases{
        {"HideFromRegular", ActivationPolicy::regular, false, true, true, true, 1, 1},
        {"AlreadyInForce", ActivationPolicy::accessory, false, true, true, true, 0, 0},
        {"UnderAModal", ActivationPolicy::regular, true, true, true, true, 0, 0},
        {"RefusedChange", ActivationPolicy::regular, false, true, false, true, 1, 0},
        {"HiddenWithNoWindow", ActivationPolicy::regular, false, false, true, true, 1, 0},
        {"ShownWithNoWindow", ActivationPolicy::accessory, false, false, true, false, 1, 1},
    };
    for (const auto& c : cases) {
        RecordingHost host;
        host.policy = c.current;
        host.modal = c.modal;
        host.hasWindow = c.hasWindow;
        host.setSucceeds = c.setSucceeds;
        DockIconPolicy::apply(c.hide, host);
        EXPECT_EQ(host.reveals, 0) << c.name << ": the reveal waits for the next turn";
        host.runTurn();
        EXPECT_EQ(host.sets, c.expectSets) << c.name;
        EXPECT_EQ(host.reveals, c.expectReveals) << c.name;
    }
}

TEST(AppearanceMode, UnknownReadsSystemAndTheWindowShowsDarkUntilAModeIsStored) {
    InMemoryUserDefaults defaults;
    EXPECT_EQ(AppearanceModes::current(defaults), AppearanceMode::system);
    // With nothing stored the two readers disagree: current gives system, windowMode gives dark. A
    // stored value ends the dark fallback even if it is unknown, so "sepia" reads as system in
    // both.
    EXPECT_EQ(AppearanceModes::windowMode(defaults), AppearanceMode::dark);
    defaults.set("appearance.mode", "sepia");
    EXPECT_EQ(AppearanceModes::current(defaults), AppearanceMode::system);
    EXPECT_EQ(AppearanceModes::windowMode(defaults), AppearanceMode::system);
    defaults.set("appearance.mode", "light");
    EXPECT_EQ(AppearanceModes::windowMode(defaults), AppearanceMode::light);
    // The raw value is what gets stored, so turning a mode into it and back has to give the same
    // mode.
    for (auto mode : {AppearanceMode::system, AppearanceMode::light, AppearanceMode::dark})
        EXPECT_EQ(AppearanceModes::fromRawValue(AppearanceModes::rawValue(mode)), mode);
}

TEST(UpdaterPolicy, StartsOnlyWithAFeedAndNeverUnderATestHost) {
    const TestHost::Environment plain{{"PATH", "/usr/bin"}};
    const TestHost::Environment testHost{{"XCTestSessionIdentifier", ""}};
    EXPECT_TRUE(UpdaterPolicy::startsUpdater(plain, "https://updates.example/appcast.xml"));
    EXPECT_FALSE(UpdaterPolicy::startsUpdater(plain, std::nullopt));
    EXPECT_FALSE(UpdaterPolicy::startsUpdater(plain, ""));
    // The feed is the one that starts the updater in the plain environment, so here the
    // environment alone prevents the start.
    EXPECT_FALSE(UpdaterPolicy::startsUpdater(testHost, "https://updates.example/appcast.xml"));
}
