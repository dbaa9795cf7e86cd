#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include <QJsonArray>

#include "FakeIntentStore.h"
#include "Services/EntryPoints/State/IntentCommand.h"
#include "Utilities/Formatting.h"
#include "support/ManualClock.h"

namespace vantorel::testing {
namespace {

using namespace std::chrono_literals;

class ShortcutsActionsTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeIntentStore> store = std::make_shared<FakeIntentStore>();
    bool onboarded = true;
    int reveals = 0;
    IntentRouter router{{
        .store = store,
        .reveal = [this] { ++reveals; },
        .onboardingDone = [this] { return onboarded; },
        .reviewUninstall = {},
        .showRefusal = {},
    }};
    fixtures::ManualClock clock;
};

TEST_F(ShortcutsActionsTest, CleanBeforeOnboardingBringsTheApplicationForward) {
    onboarded = false;
    const auto result = started(CleanSafeJunkIntent::perform(router, false, clock.now()));
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->dialog, "Finish setting up Brisklet first.");
    EXPECT_EQ((*result)->value, (StyledAnswer{"Finish setting up Brisklet first.", std::nullopt}));
    EXPECT_EQ(reveals, 1);
}

TEST_F(ShortcutsActionsTest, AScanAnswersThePlainDialogAndTheFigureInBold) {
    store->sessionResults = {ScanStep::cachesAndDevTools};
    store->safeBytes = 4'200'000;
    const auto result = started(ScanForJunkIntent::perform(router));
    ASSERT_TRUE(result->has_value());
    const std::string figure = formatBytes(4'200'000);
    EXPECT_EQ((*result)->dialog, "Found " + figure + " of junk that's safe to clean.");
    EXPECT_EQ((*result)->value.marked("[", "]"), "Found [" + figure + "] of junk that's safe to clean.");
}

TEST_F(ShortcutsActionsTest, UninstallAnswersAtOnceAndTheFlowGoesOn) {
    store->queue.pending = {ScanStep::apps};  // the flow waits for the app list
    const auto result = UninstallAppIntent::perform(router, "/Applications/Gone.app", "Gone");
    EXPECT_EQ(result, IntentResult{});
    EXPECT_EQ(store->selection, std::set<std::string>{"/Applications/Gone.app"});
    store->queue.pending.clear();
    store->notify();
}

// The desktop entry carries the phrases as keywords and the two actions
// without a parameter as its own actions, so launchers offer them.
TEST(KestroAppShortcuts, TheDesktopEntryOffersThePhrasesAndTheParameterlessActions) {
    std::ifstream file(std::string(VANTOREL_SOURCE_DIR) + "/packaging/local.vantorel.app.desktop");
    ASSERT_TRUE(file);
    std::map<std::string, std::map<std::string, std::string>> groups;
    std::string group, line;
    while (std::getline(file, line)) {
        if (line.starts_with('[')) {
            group = line.substr(1, line.size() - 2);
        } else if (const auto equals = line.find('='); equals != std::string::npos) {
            groups[group][line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    const auto& entry = groups["Desktop Entry"];
    ASSERT_TRUE(entry.contains("Keywords"));
    EXPECT_EQ(entry.at("Keywords"), KestroAppShortcuts::desktopKeywords());
    EXPECT_NE(entry.at("Keywords").find("free up space with brisklet;"), std::string::npos);

    std::string actions;
    for (const auto& shortcut : KestroAppShortcuts::appShortcuts()) {
        if (shortcut.intent == KestroAppShortcuts::uninstallApp) continue;  // it needs an app
        const std::string name(shortcut.intent);
        actions += name + ';';
        const auto& action = groups["Desktop Action " + name];
        EXPECT_EQ(action.at("Name"), shortcut.shortTitle);
        EXPECT_EQ(action.at("Icon"), shortcut.iconName);
        EXPECT_EQ(action.at("Exec"), "Vantorel --intent " + name);
    }
    EXPECT_EQ(entry.at("Actions"), actions);
}

TEST(KestroAppShortcuts, KeywordsFillTheNamesAndAppearOnce) {
    const auto keywords = KestroAppShortcuts::desktopKeywords();
    EXPECT_EQ(keywords.rfind("scan for junk with brisklet;find junk with brisklet;", 0), 0u);
    EXPECT_EQ(keywords.find('%'), std::string::npos);
    const std::string uninstall = ";uninstall an app with brisklet;";
    const auto first = keywords.find(uninstall);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(keywords.find(uninstall, first + 1), std::string::npos);
}

// ---- The command line --------------------------------------------------------------

class AppArgumentTest : public ::testing::Test {
protected:
    AppArgumentTest() {
        for (const auto& [name, id] : std::vector<std::pair<std::string, std::string>>{
                 {"Notes", "com.example.notes"}, {"Notepad", "org.pad"}, {"Mail", "com.example.mail"}})
            installed.push_back({name, "/Applications/" + name + ".app", id});
    }

    std::vector<AppUninstallScanner::DiscoveredApp> installed;
    InstalledAppIndex index{{[this] { return installed; }, {}}};
    std::shared_ptr<fixtures::ManualClock> clock = std::make_shared<fixtures::ManualClock>();
    InstalledAppQuery query{index, clock};
};

TEST_F(AppArgumentTest, AnIdentifierElseTheOnlyMatch) {
    struct Case {
        std::string argument;
        std::string workingFolder;
        std::string id;
    };
    const Case cases[] = {
        {"/Applications/Notepad.app", "/", "/Applications/Notepad.app"},
        {"../Applications/Mail.app/", "/home", "/Applications/Mail.app"},
        {"  mail ", "/", "/Applications/Mail.app"},
        {"ORG.PAD", "/", "/Applications/Notepad.app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const auto choice = IntentCommand::resolveApp(c.argument, query, c.workingFolder);
        ASSERT_TRUE(choice.app);
        EXPECT_EQ(choice.app->id, c.id);
    }
}

TEST_F(AppArgumentTest, SeveralMatchesAreListedAndNoneIsSaid) {
    const auto several = IntentCommand::resolveApp("note", query, "/");
    EXPECT_FALSE(several.app);
    EXPECT_EQ(several.refusal.exitStatus, IntentCommand::usageStatus);
    EXPECT_EQ(several.refusal.answer.text,
              "Several apps match \u201Cnote\u201D. Name one of them by its path:\n"
              "  Notepad  /Applications/Notepad.app\n  Notes  /Applications/Notes.app");

    const auto none = IntentCommand::resolveApp("/Applications/Gone.app", query, "/");
    EXPECT_FALSE(none.app);
    EXPECT_EQ(none.refusal.exitStatus, IntentCommand::usageStatus);
    EXPECT_EQ(none.refusal.answer.text, "No installed app matches \u201C/Applications/Gone.app\u201D.");
}

TEST(IntentMessages, OnlyKnownIntentsWithAResolvedAppDecode) {
    const IntentInvocation scan{"scan-for-junk", std::nullopt, std::nullopt};
    const IntentInvocation uninstall{"uninstall-app", "/Applications/Notes.app", "Notes"};
    EXPECT_EQ(IntentCommand::decodeInvocation(IntentCommand::encode(scan)), scan);
    EXPECT_EQ(IntentCommand::decodeInvocation(IntentCommand::encode(uninstall)), uninstall);
    const QJsonObject refused[] = {
        {{"intent", "format-disk"}},
        {{"intent", 3}},
        {{"intent", "uninstall-app"}},
        {{"intent", "uninstall-app"}, {"appID", "Applications/Notes.app"}, {"appName", "Notes"}},
        {{"intent", "uninstall-app"}, {"appID", "/Applications/../etc"}, {"appName", "Notes"}},
        {{"intent", "uninstall-app"}, {"appID", "/Applications/Notes.app"}, {"appName", ""}},
    };
    for (const auto& message : refused) EXPECT_FALSE(IntentCommand::decodeInvocation(message)) << message.size();
}

TEST(IntentMessages, ARepliesBoldRangeMustLieInItsText) {
    const IntentReply reply{StyledAnswer::bolding(7'000, "Found " + formatBytes(7'000) + " of junk."), 0};
    ASSERT_TRUE(reply.answer.bold);
    EXPECT_EQ(IntentCommand::decodeReply(IntentCommand::encode(reply)), reply);
    auto message = IntentCommand::encode(reply);
    message.insert("bold", QJsonArray({4, 400}));
    EXPECT_EQ(IntentCommand::decodeReply(message)->answer, (StyledAnswer{reply.answer.text, std::nullopt}));
    EXPECT_FALSE(IntentCommand::decodeReply({{"text", "x"}}));
}

}  // namespace
}  // namespace vantorel::testing
