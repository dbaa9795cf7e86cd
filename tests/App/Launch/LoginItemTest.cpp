#include <gtest/gtest.h>

#include "App/Launch/LaunchContext.h"
#include "App/Launch/StartupPreferences.h"
#include "Utilities/DesktopEntry.h"
#include "Platform/AtomicFile.h"
#include "support/TempHome.h"

using namespace vantorel;

TEST(DesktopExecArgument, QuotesEveryArgumentAndEscapesWhatTheEntryRulesReserve) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/opt/Brisklet/Vantorel", R"("/opt/Brisklet/Vantorel")"},
        {"/home/a b/Vantorel", R"("/home/a b/Vantorel")"},
        {R"(/x/"q"/$HOME/`id`)", R"("/x/\\"q\\"/\\$HOME/\\`id\\`")"},
        {R"(/x\y)", R"("/x\\\\y")"},
        {"/100%/app", R"("/100%%/app")"},
    };
    for (const auto& [argument, expected] : cases) EXPECT_EQ(desktopExecArgument(argument), expected) << argument;
    EXPECT_FALSE(desktopExecArgument("/bad\nExec=rm"));
}

TEST(AutostartLoginItem, RegistersAnEntryThatStartsTheApplicationAsALoginItem) {
    fixtures::TempHome home;
    const auto entry = home.path(".config/autostart/local.vantorel.app.desktop");
    AutostartLoginItem item(entry, {"/opt/Bris klet/Vantorel"});
    EXPECT_FALSE(item.isRegisteredOrAwaitingApproval());

    ASSERT_TRUE(item.registerItem());
    EXPECT_TRUE(item.isRegistered());
    const auto text = AtomicFile::read(entry);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Exec=\"/opt/Bris klet/Vantorel\" --login-item\n"), std::string::npos) << *text;

    item.unregisterItem();
    EXPECT_FALSE(item.isRegistered());
}

TEST(AutostartLoginItem, ACommandThatCannotBeWrittenIsNotRegistered) {
    fixtures::TempHome home;
    AutostartLoginItem item(home.path("autostart/x.desktop"), {"/a\nb"});
    EXPECT_FALSE(item.registerItem());
    EXPECT_FALSE(item.isRegistered());
}

TEST(LaunchContext, ALoginItemLaunchOnceSeenStaysAndNoInformationChangesNothing) {
    LaunchContext context;
    context.captureLaunchKind(std::nullopt);
    EXPECT_FALSE(context.launchedAsLoginItem());
    context.captureLaunchKind(std::vector<std::string>{"Vantorel"});
    EXPECT_FALSE(context.launchedAsLoginItem());
    context.captureLaunchKind(std::vector<std::string>{"Vantorel", "--login-item"});
    EXPECT_TRUE(context.launchedAsLoginItem());
    context.captureLaunchKind(std::vector<std::string>{"Vantorel"});
    EXPECT_TRUE(context.launchedAsLoginItem());
}

TEST(LaunchContext, OnlyAnOnboardedLoginItemLaunchWithTheMenuBarIconIsWindowless) {
    for (int bits = 0; bits < 8; ++bits) {
        const bool icon = bits & 1, login = bits & 2, onboarded = bits & 4;
        EXPECT_EQ(LaunchContext::shouldSuppressInitialWindow(icon, login, onboarded), bits == 7) << bits;
    }
}
