/*
 * Checks the autostart entry that starts the application at login, and how a launch made that way
 * is recognised. The executable path is quoted by the desktop entry rules and written to an Exec
 * line with --login-item behind it; one test has gio launch the entry to prove that the path
 * survives. The LaunchContext tests take the other end, where that argument marks the launch and
 * helps decide whether the first window is held back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "App/Launch/LaunchContext.h"
#include "App/Launch/StartupPreferences.h"
#include "Utilities/DesktopEntry.h"
#include "Platform/AtomicFile.h"
#include "Utilities/ProcessRunner.h"
#include "support/TempHome.h"

using namespace vantorel;

TEST(DesktopExecArgument, QuotesEveryArgumentAndEscapesWhatTheEntryRulesReserve) {
    // Two layers of escaping apply. Inside the quotes a quote, backtick, dollar sign or backslash
    // gets a backslash in front, and then each backslash is doubled for the entry's string value.
    // So a quote ends up behind two backslashes, and a single backslash becomes two and then four.
    // A percent sign is doubled because it would otherwise begin a field code.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/opt/Brisklet/Vantorel", R"("/opt/Brisklet/Vantorel")"},
        {"/home/a b/Vantorel", R"("/home/a b/Vantorel")"},
        {R"(/x/"q"/$HOME/`id`)", R"("/x/\\"q\\"/\\$HOME/\\`id\\`")"},
        {R"(/x\y)", R"("/x\\\\y")"},
        {"/100%/app", R"("/100%%/app")"},
    };
    for (const auto& [argument, expected] : cases) EXPECT_EQ(desktopExecArgument(argument), expected) << argument;
    // A line break would end the Exec line and turn the rest into a line of its own, so the
    // argument is refused instead of escaped.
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
    // The command handed to the item held just the path, so the item itself adds --login-item. It
    // stands outside the quotes as a separate argument.
    EXPECT_NE(text->find("Exec=\"/opt/Bris klet/Vantorel\" --login-item\n"), std::string::npos) << *text;

    item.unregisterItem();
    EXPECT_FALSE(item.isRegistered());
}

TEST(AutostartLoginItem, AnInstallPathWithAPercentSignIsWrittenSoTheDesktopStartsIt) {
    namespace fs = std::filesystem;
    fixtures::TempHome home;
    // The folder name combines a space, quotes, a lone percent sign and %u, which would be
    // expanded as a field code if its percent sign were not doubled.
    const auto executable = home.makeFolder(R"(Opt/100% "sure" %u/bin)") / "Vantorel";
    const auto log = home.path("started.log");
    // The script logs its own path and then its arguments, one to a line, so the log shows how the
    // Exec line was taken apart.
    AtomicFile::write(executable, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + log.string() + "'\n");
    // Without the execute permission the entry's program could not be started.
    fs::permissions(executable, fs::perms::owner_all);
    const auto entry = home.path(".config/autostart/local.vantorel.app.desktop");
    AutostartLoginItem item(entry, {executable.string()});
    ASSERT_TRUE(item.registerItem());
    const auto text = AtomicFile::read(entry);
    ASSERT_TRUE(text);
    // The search text begins inside the path, because the temporary home in front of it is not
    // fixed.
    EXPECT_NE(text->find(R"(/Opt/100%% \\"sure\\" %%u/bin/Vantorel" --login-item)"), std::string::npos) << *text;

    // The desktop's own loader: it skips an entry whose program it cannot
    // find, and expands the line as a session start does.
    ASSERT_TRUE(fs::is_regular_file("/usr/bin/gio")) << "gio is missing: scripts/bootstrap installs libglib2.0-bin";
    const auto launched = ProcessRunner::run("/usr/bin/gio", {"launch", entry.string()}, 20);
    ASSERT_TRUE(launched && launched->succeeded()) << (launched ? launched->stderr : "could not start") << *text;
    // The program runs on its own, its own path and its one argument intact.
    const std::string expected = executable.string() + "\n--login-item\n";
    // The launch command can return before the program has written its log, so the file is polled
    // for up to 200 waits of 50 ms, 10 seconds in all. Comparing the whole content keeps the loop
    // waiting over a log that is still incomplete.
    for (int waited = 0; waited < 200 && AtomicFile::read(log) != expected; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(AtomicFile::read(log), expected);
}

TEST(AutostartLoginItem, ACommandThatCannotBeWrittenIsNotRegistered) {
    fixtures::TempHome home;
    AutostartLoginItem item(home.path("autostart/x.desktop"), {"/a\nb"});
    EXPECT_FALSE(item.registerItem());
    EXPECT_FALSE(item.isRegistered());
}

TEST(LaunchContext, ALoginItemLaunchOnceSeenStaysAndNoInformationChangesNothing) {
    LaunchContext context;
    // No value means that nothing is known about the arguments, which leaves the mark as it is. A
    // known list without --login-item does not clear it either once it is set.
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
    // The eight numbers cover every combination of the three flags. Only 7, with all bits set,
    // suppresses the window: 3, for example, is a login launch with the icon on but before
    // onboarding, so the window is shown.
    for (int bits = 0; bits < 8; ++bits) {
        const bool icon = bits & 1, login = bits & 2, onboarded = bits & 4;
        EXPECT_EQ(LaunchContext::shouldSuppressInitialWindow(icon, login, onboarded), bits == 7) << bits;
    }
}
