/*
 * Checks the layer around the router: the answers that the intents give, the packaged desktop
 * entry, the command line's app argument, and the JSON messages that carry an invocation and its
 * reply. Decoding refuses unknown intents and incomplete app details, but a bold range outside the
 * text is dropped while the text is kept. Before printing, control sequences are removed from the
 * text, and only the caller's own bold markers remain. The range is checked both on decoding and
 * on use, because an answer can also be built directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>

#include <QJsonArray>
#include <QJsonDocument>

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
    // The call returns an empty result while the flow is still waiting. The selection is already
    // set, so the part before the first wait has run inside the call.
    EXPECT_EQ(result, IntentResult{});
    EXPECT_EQ(store->selection, std::set<std::string>{"/Applications/Gone.app"});
    // Lets the flow run on, so that it is not left waiting when the fixture goes away.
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
    // A missing group becomes an empty one here and fails the next assertion. The reference stays
    // valid while the loop below adds groups, because std::map does not move its elements on
    // insertion.
    const auto& entry = groups["Desktop Entry"];
    ASSERT_TRUE(entry.contains("Keywords"));
    EXPECT_EQ(entry.at("Keywords"), KestroAppShortcuts::desktopKeywords());
    EXPECT_NE(entry.at("Keywords").find("free up space with brisklet;"), std::string::npos);

    std::string actions;
    for (const auto& shortcut : KestroAppShortcuts::appShortcuts()) {
        if (shortcut.intent == KestroAppShortcuts::uninstallApp) continue;  // it needs an app
        const std::string name(shortcut.intent);
        // Order matters: the expected list follows the shortcut table, with a semicolon after each
        // name, so the file must name its actions in that order.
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
    // The semicolons on both sides make this match a whole keyword, not the tail of a longer
    // phrase. The second search starts one past the first hit and so finds only a repeat.
    const std::string uninstall = ";uninstall an app with brisklet;";
    const auto first = keywords.find(uninstall);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(keywords.find(uninstall, first + 1), std::string::npos);
    // A launcher on this system is searched for its own words.
    for (const char* other : {"mac", "macos", "finder", "icloud"})
        for (const auto& phrase :
             {std::string(";") + other + " ", std::string(" ") + other + " ", std::string(" ") + other + ";"})
            EXPECT_EQ(keywords.find(phrase), std::string::npos) << other;
}

// ---- The command line --------------------------------------------------------------

class AppArgumentTest : public ::testing::Test {
protected:
    AppArgumentTest() {
        // Runs after the index and the query are built. That works because the callback reads the
        // list through this object at each call, not a copy made earlier.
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
    // A path is resolved against the working folder: ../Applications/Mail.app/ from /home becomes
    // /Applications/Mail.app, without the final slash. Other text goes through the search, which
    // trims it and ignores case, and must leave one app; ORG.PAD finds Notepad by its identifier.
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
    // Matches Notes and Notepad but not Mail. The choices are printed in list order, Notepad
    // first, each with the path that would settle it.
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
    // One flaw per message: an unknown name, a name that is a number, no app at all, a relative
    // path, a path that climbs with two dots, and an empty app name.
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
    // A reply without a status is refused as a whole, unlike one with a bad range.
    EXPECT_FALSE(IntentCommand::decodeReply({{"text", "x"}}));
}

TEST(IntentMessages, ABoldRangeOutsideTheTextIsDroppedWhateverItsNumbers) {
    const std::string text = "Found 7 KB of junk.";  // 19 bytes
    const qint64 huge = qint64{1} << 62;             // exact as a JSON number; two of them overflow
    // Pairs are start and length in bytes: {6, 4} covers 7 KB, {18, 1} the last byte, {19, 1}
    // starts one too late and {0, 20} is one too long. An empty range, a fraction and numbers sent
    // as strings are dropped as well.
    const struct {
        QJsonArray bold;
        std::optional<std::pair<std::size_t, std::size_t>> kept;
    } cases[] = {
        {{6, 4}, {{6, 4}}},           {{18, 1}, {{18, 1}}},       {{0, 19}, {{0, 19}}},      {{19, 1}, std::nullopt},
        {{0, 20}, std::nullopt},      {{-1, 3}, std::nullopt},    {{3, -2}, std::nullopt},   {{3, 0}, std::nullopt},
        {{huge, huge}, std::nullopt}, {{1, huge}, std::nullopt},  {{huge, 1}, std::nullopt}, {{1e300, 1}, std::nullopt},
        {{2.5, 1}, std::nullopt},     {{"6", "4"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto reply =
            IntentCommand::decodeReply({{"text", QString::fromStdString(text)}, {"status", 0}, {"bold", c.bold}});
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->answer.bold, c.kept) << QJsonDocument(c.bold).toJson().toStdString();
    }

    // A range made elsewhere is checked again where it is used.
    for (const auto& bold : {std::pair<std::size_t, std::size_t>{19, 1}, {2, SIZE_MAX}, {SIZE_MAX, 2}}) {
        // Both pairs with SIZE_MAX add up to 1 after wrapping, which is below 19, so a check on
        // the plain sum would let them through.
        const StyledAnswer answer{text, bold};
        EXPECT_EQ(answer.marked("<", ">"), text);
        EXPECT_EQ(IntentCommand::printableAnswer(answer, "<", ">"), text);
    }
}

TEST(IntentMessages, APrintedReplyCarriesNoControlCharactersOfItsSender) {
    // What goes with an escape depends on its kind: a colour code ends at its letter, a title or
    // link at a bell or string terminator, and an unclosed title takes the rest with it. The C1
    // forms count only as valid UTF-8; a lone 9b byte turns into the replacement character and its
    // 31m stays. Some literals are split because a hex escape would otherwise swallow the digits
    // or the letter c that follow.
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"Found \x1b[1;31m5 GB\x1b[0m of junk.", "Found 5 GB of junk."},
        {"title\x1b]0;owned\x07 rest", "title rest"},
        {"a\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\b", "alinkb"},
        {"open\x1b]2;never closed", "open"},
        {"\x1b"
         "c reset, \x1b(B charset",
         " reset,  charset"},
        {"bell\x07 back\bspace\r\x7f", "bell backspace"},
        {"C1 \xc2\x9b"
         "31m csi \xc2\x9d"
         "0;t\xc2\x9c end \xc2\x85",
         "C1  csi  end "},
        {"raw \x9b"
         "31m byte",
         "raw \uFFFD"
         "31m byte"},
        {"bad \xff\xfe\xc0\xaf bytes", "bad \uFFFD\uFFFD\uFFFD\uFFFD bytes"},
        {"tab\tand\nline", "tab\tand\nline"},
        {"fine \u00FCn\u00EFcode \u201Cquoted\u201D \U0001F642",
         "fine \u00FCn\u00EFcode \u201Cquoted\u201D \U0001F642"},
        {"ends in ESC\x1b", "ends in ESC"},
    };
    for (const auto& c : cases) EXPECT_EQ(IntentCommand::terminalText(c.text), c.shown) << c.text;

    // The bold markers are the printer's own; the figure is cleaned like the rest.
    const std::string text = "Moved \x1b[2J5\x1b[8m GB of junk.";
    // The range counts bytes of the uncleaned text: the 5 is at 10 and GB ends at 18, which gives
    // {10, 8}. The sequences inside it must go without moving the markers.
    const StyledAnswer answer{text, {{text.find('5'), text.find(" GB") + 3 - text.find('5')}}};
    EXPECT_EQ(IntentCommand::printableAnswer(answer, "\x1b[1m", "\x1b[0m"), "Moved \x1b[1m5 GB\x1b[0m of junk.");
    EXPECT_EQ(IntentCommand::printableAnswer(answer), "Moved 5 GB of junk.");
}

}  // namespace
}  // namespace vantorel::testing
