/*
 * Checks the ways a file manager can hand apps to the application, and the switch that turns the
 * Finder entry on. FileManagerAction writes a service menu and a script, which the tests run
 * against a small shell program that records its arguments. FinderServicePreference keeps the
 * switch in user defaults and then awaits a flush, which GatedFlush holds until the test ends it.
 * The last part checks when the services menu is refreshed and which of the passed items
 * FinderUninstallProvider hands on.
 */
#include <gtest/gtest.h>

#include <QFuture>
#include <QPromise>
#include <QSignalSpy>

#include <fstream>
#include <sstream>

#include <qcoro/qcorofuture.h>

#include "Platform/AtomicFile.h"
#include "Platform/UserDefaults.h"
#include "Services/EntryPoints/State/FileManagerAction.h"
#include "Services/EntryPoints/State/FinderServicePreference.h"
#include "Services/EntryPoints/State/ServicesMenuRegistration.h"
#include "Utilities/ProcessRunner.h"
#include "support/EventPump.h"
#include "support/TempHome.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Has the form that statusKey builds: identifier, title and message, joined by a hyphen with a
// space on either side.
const std::string key = "local.vantorel.app - Uninstall with Brisklet - uninstallWithKestro";

// ---- The file-manager action --------------------------------------------------

// A stand-in for the application that records the arguments of its last run,
// each ended by a NUL byte, so a test sees exactly where one ends.
struct FakeApplication {
    fs::path executable;
    // Does not exist until the first run, and arguments then returns an empty list.
    fs::path log;

    // The application's own path needs quoting too.
    explicit FakeApplication(const fixtures::TempHome& home,
                             std::string_view folder = R"(Opt/Bris "klet" $HOME 's/bin)") {
        executable = home.makeFolder(folder) / "Vantorel";
        log = home.path("arguments.log");
        // The shell's printf repeats its format for each argument, so every one is followed by its
        // own NUL. The redirection empties the log first, which leaves just the last run in it.
        AtomicFile::write(executable, "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + log.string() + "'\n");
        // The shell script cannot be started by its path without the execute permission.
        fs::permissions(executable, fs::perms::owner_all);
    }

    std::vector<std::string> arguments() const {
        std::vector<std::string> recorded;
        const auto text = AtomicFile::read(log).value_or("");
        std::string current;
        for (char c : text) {
            // A NUL closes the current argument even when it is empty: the bytes a, NUL, NUL, b,
            // NUL give three arguments, the middle one empty. Splitting by spaces or lines would
            // hide a badly quoted path.
            if (c != '\0') {
                current += c;
                continue;
            }
            recorded.push_back(current);
            current.clear();
        }
        return recorded;
    }
};

// The Exec line of a service menu's action, split into arguments the way a
// file manager does: the file's escapes first, then the quoting of the
// command line, with %% a percent sign (inside quotes too) and %F giving
// each file as an argument of its own. Without
// `expandFieldCodes` the codes stay as written, as a loader sees the line
// when it checks that the program exists.
std::vector<std::string> execArguments(const std::string& menuText, const std::vector<std::string>& files,
                                       bool expandFieldCodes = true) {
    std::istringstream lines(menuText);
    std::string line;
    std::string exec;
    // Keeps the text after the five characters of Exec=. With several such lines the last one
    // wins.
    while (std::getline(lines, line))
        if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
    std::string value;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        // First pass: a doubled backslash becomes a single one, and any other backslash stays. Two
        // backslashes before a dollar sign thus leave one, which the second pass removes inside
        // quotes, so the argument holds a bare dollar sign.
        if (exec[i] == '\\' && i + 1 < exec.size() && exec[i + 1] == '\\') ++i;
        value += exec[i];
    }
    std::vector<std::string> arguments;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // Inside quotes a space is ordinary text, a backslash takes the next character as it is,
        // and %% is the one field code that changes. A quoted %F therefore stays as written.
        if (quoted) {
            if (c == '"')
                quoted = false;
            else if (c == '\\' && i + 1 < value.size())
                word += value[++i];
            else if (c == '%' && i + 1 < value.size() && value[i + 1] == '%' && expandFieldCodes)
                word += value[++i];
            else
                word += c;
        } else if (c == '"') {
            // An opening quote starts a word even if nothing follows, so a pair of quotes gives an
            // empty argument.
            quoted = inWord = true;
        } else if (c == ' ') {
            // Several spaces in a row add no empty arguments, since no word has begun between
            // them.
            if (inWord) arguments.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '%' && i + 1 < value.size() && expandFieldCodes) {
            const char code = value[++i];
            // The files go in as finished arguments and never pass through the quoting, so their
            // spaces and quotes need no escapes. Codes other than %F and %% are dropped.
            if (code == 'F')
                arguments.insert(arguments.end(), files.begin(), files.end());
            else if (code == '%')
                word += '%', inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no space after it to close it. A line ending in %F leaves no open word, so
    // nothing is added then.
    if (inWord) arguments.push_back(word);
    return arguments;
}

// The first element is the program, so the list must not be empty. Tests that take it from an Exec
// line check that first.
void run(const std::vector<std::string>& command) {
    const auto output =
        ProcessRunner::run(command.front(), std::vector<std::string>(command.begin() + 1, command.end()), 10);
    EXPECT_TRUE(output && output->succeeded()) << (output ? output->stderr : "could not start");
}

class FileManagerActionTest : public ::testing::Test {
protected:
    fixtures::TempHome home;
    // Built from home and used by places, so the order of these members matters.
    FakeApplication application{home};
    FileManagerAction::Places places{
        .serviceMenu = home.path(".local/share/kio/servicemenus/local.vantorel.app.uninstall.desktop"),
        .nautilusScript = home.path(".local/share/nautilus/scripts/Uninstall with Brisklet"),
        .executable = application.executable,
    };
    // Spaces, both quotes, a shell variable, a command substitution and a
    // leading dash: one argument all the same.
    fs::path awkward = home.makeFolder(R"(Applications/It's "Odd" $PATH `id` -rf.app)");
    fs::path plain = home.makeFolder("Applications/Plain.app");
};

TEST_F(FileManagerActionTest, TheServiceMenuCommandPassesEachPathAsOneArgument) {
    ASSERT_TRUE(FileManagerAction::apply(places, true));
    const auto menu = AtomicFile::read(places.serviceMenu);
    ASSERT_TRUE(menu);

    auto command = execArguments(*menu, {awkward.string(), plain.string()});
    ASSERT_FALSE(command.empty());
    // The program's own folder holds spaces, both quotes and a dollar sign, and still has to come
    // out as one word.
    EXPECT_EQ(command.front(), application.executable.string());
    // Starts the program for real, so what is compared below is what a process receives and not
    // what the menu's text seems to say.
    run(command);

    EXPECT_EQ(application.arguments(),
              (std::vector<std::string>{"--uninstall", "--", awkward.string(), plain.string()}));
}

TEST_F(FileManagerActionTest, TheNautilusScriptPassesEachSelectedItemAsOneAbsolutePath) {
    ASSERT_TRUE(FileManagerAction::apply(places, true));

    // Nautilus runs the script in the shown folder with the selected names.
    run({"/bin/sh", "-c", R"(cd "$1" && shift && exec "$@")", "sh", awkward.parent_path().string(),
         places.nautilusScript.string(), awkward.filename().string(), plain.string()});

    EXPECT_EQ(application.arguments(),
              (std::vector<std::string>{"--uninstall", "--", awkward.string(), plain.string()}));
}

TEST_F(FileManagerActionTest, OnWritesBothExecutableFilesAndOffRemovesThem) {
    ASSERT_TRUE(FileManagerAction::apply(places, true));
    for (const auto& file : {places.serviceMenu, places.nautilusScript}) {
        // Both files need the owner's execute permission, the service menu as well as the script.
        EXPECT_NE(fs::status(file).permissions() & fs::perms::owner_exec, fs::perms::none) << file;
    }
    EXPECT_NE(AtomicFile::read(places.serviceMenu)->find("Name=Uninstall with Brisklet\n"), std::string::npos);

    ASSERT_TRUE(FileManagerAction::apply(places, false));
    EXPECT_FALSE(fs::exists(places.serviceMenu));
    EXPECT_FALSE(fs::exists(places.nautilusScript));
    EXPECT_TRUE(FileManagerAction::apply(places, false)) << "already removed";
}

TEST(FileManagerActionText, AnExecutableInAFolderWithAPercentSignIsFoundAndGetsEachPath) {
    fixtures::TempHome home;
    // The folder's name holds text that looks like field codes. If its percent signs were
    // expanded, the path would lose characters or gain file names.
    const FakeApplication application(home, "Opt/100% sure/%F %%u/bin");
    const auto awkward = home.makeFolder("Applications/50% Off \"Deal\".app");
    const auto menu = FileManagerAction::serviceMenuText(application.executable);
    ASSERT_TRUE(menu);

    // A loader looks the program up before it expands anything.
    const auto unexpanded = execArguments(*menu, {}, false);
    ASSERT_FALSE(unexpanded.empty());
    // The program has to be found with the codes left as written, and the run below has to find it
    // again after expansion. The first word must therefore mean the same path under both readings.
    EXPECT_TRUE(fs::is_regular_file(unexpanded.front())) << *menu;

    run(execArguments(*menu, {awkward.string()}));
    EXPECT_EQ(application.arguments(), (std::vector<std::string>{"--uninstall", "--", awkward.string()}));
}

TEST(FileManagerActionText, AnExecutableThatNoExecLineCanHoldWritesNoServiceMenu) {
    // The line break would end the Exec line and turn the rest of the path into a second Exec
    // entry, so the function returns nothing.
    EXPECT_FALSE(FileManagerAction::serviceMenuText("/opt/a\nExec=rm/Vantorel"));
}

// ---- The switch -----------------------------------------------------------------

TEST(FinderServiceStatusKey, JoinsIdentifierTitleAndMessage) {
    // Without an identifier the key uses the application's own, local.vantorel.app.
    EXPECT_EQ(FinderServicePreference::statusKey(std::nullopt), key);
    EXPECT_EQ(FinderServicePreference::statusKey("com.example.Other"),
              "com.example.Other - Uninstall with Brisklet - uninstallWithKestro");
}

TEST(FinderServiceStatus, OnlyAnEntryWhoseContextMenuReadsTrueIsOn) {
    // The status may be missing or have any shape, and whatever does not fit reads as off. The
    // number 1 counts as true, but 2 and the text YES do not. An entry under another key has no
    // effect, nor does enabled_services_menu when the context menu is off.
    const struct {
        std::optional<json> status;
        bool enabled;
    } cases[] = {
        {std::nullopt, false},
        {json::array(), false},
        {json::object(), false},
        {json{{key, "on"}}, false},
        {json{{key, json::object()}}, false},
        {json{{key, {{"enabled_context_menu", "YES"}}}}, false},
        {json{{key, {{"enabled_context_menu", 2}}}}, false},
        {json{{key, {{"enabled_context_menu", false}, {"enabled_services_menu", true}}}}, false},
        {json{{"other", {{"enabled_context_menu", true}}}}, false},
        {json{{key, {{"enabled_context_menu", 1}}}}, true},
        {json{{key, {{"enabled_context_menu", true}}}}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FinderServicePreference::isEnabled(c.status, key), c.enabled)
            << (c.status ? c.status->dump() : "none");
}

// A flush the test finishes when it chooses.
struct GatedFlush {
    int calls = 0;
    // Empty until the first flush, so finish may be called only after setEnabled has reached its
    // flush.
    std::optional<QPromise<bool>> gate;

    FinderServicePreference::Flush flush() {
        return [this]() -> QCoro::Task<bool> {
            ++calls;
            // Each flush gets a new promise, because one that has finished cannot deliver a second
            // result.
            gate.emplace();
            gate->start();
            // Suspends the flush, and with it the setEnabled that awaits it, until finish is
            // called.
            co_return co_await gate->future();
        };
    }
    void finish(bool result) {
        // The result goes in before the finish, as a finished promise takes no more results.
        gate->addResult(result);
        gate->finish();
    }
};

class FinderServicePreferenceTest : public ::testing::Test {
protected:
    std::shared_ptr<UserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    GatedFlush flush;

    // A test that needs a stored status sets it before calling this, so the preference finds it
    // when it is made.
    std::unique_ptr<FinderServicePreference> make() {
        return std::make_unique<FinderServicePreference>(defaults, key, flush.flush());
    }
    json status() const { return defaults->object(FinderServicePreference::servicesStatusKey).value_or(json()); }
    void finishFlush(QCoro::Task<>& task, bool result) {
        flush.finish(result);
        // The waiting coroutine resumes from the event loop, so the task is not ready until events
        // have been handled.
        ASSERT_TRUE(fixtures::pumpEventsUntil([&] { return task.isReady(); }));
    }
};

TEST_F(FinderServicePreferenceTest, NoStatusReadsOffAndTurningOnCreatesTheOneEntry) {
    auto preference = make();
    EXPECT_FALSE(preference->isEnabled());

    auto task = preference->setEnabled(true);
    // setEnabled runs as far as the flush before it returns, so these states can be read without
    // turning the loop.
    EXPECT_TRUE(preference->isApplying());
    EXPECT_TRUE(preference->isEnabled()) << "published before the flush ends";
    finishFlush(task, true);

    // Compares the whole object, so an entry under any other key would fail here.
    EXPECT_EQ(status(), (json{{key, FinderServicePreference::entry(true)}}));
    EXPECT_TRUE(preference->isEnabled());
    EXPECT_FALSE(preference->isApplying());
    EXPECT_FALSE(preference->flushFailed());
}

TEST_F(FinderServicePreferenceTest, TurningOffKeepsPresentationModesAndOtherServices) {
    // The unknown custom key shows that another service's entry is carried over whole and not
    // rebuilt from known keys.
    const json other{{"enabled_context_menu", true}, {"custom", 7}};
    defaults->set(FinderServicePreference::servicesStatusKey,
                  json{{"com.example - Other - other", other}, {key, FinderServicePreference::entry(true)}});
    auto preference = make();
    EXPECT_TRUE(preference->isEnabled());

    auto task = preference->setEnabled(false);
    finishFlush(task, true);

    // Both enabled flags go to false while the presentation modes stay true: the switch changes
    // whether the entry is on, not where it may appear.
    const json expected{
        {"enabled_context_menu", false},
        {"enabled_services_menu", false},
        {"presentation_modes", {{"ContextMenu", true}, {"ServicesMenu", true}}},
    };
    EXPECT_EQ(status()[key], expected);
    EXPECT_EQ(status()["com.example - Other - other"], other);
    EXPECT_FALSE(preference->isEnabled());
}

TEST_F(FinderServicePreferenceTest, ACallWhileOneAppliesIsDropped) {
    auto preference = make();
    auto first = preference->setEnabled(true);
    auto second = preference->setEnabled(false);
    // Ready without a flush of its own: the call is neither queued nor remembered, and the first
    // one keeps its value.
    EXPECT_TRUE(second.isReady()) << "returns at once";
    finishFlush(first, true);

    EXPECT_EQ(flush.calls, 1);
    EXPECT_TRUE(preference->isEnabled());
    EXPECT_TRUE(FinderServicePreference::isEnabled(status(), key));

    auto third = preference->setEnabled(false);
    finishFlush(third, true);
    EXPECT_EQ(flush.calls, 2) << "taken once the first has ended";
    EXPECT_FALSE(preference->isEnabled());
}

TEST_F(FinderServicePreferenceTest, AFailedFlushIsShownAndTheSwitchIsReadBack) {
    auto preference = make();
    // Watches from before the call, so that the signal for the start is counted too.
    QSignalSpy applying(preference.get(), &FinderServicePreference::isApplyingChanged);
    auto task = preference->setEnabled(true);
    // Someone else turns the entry off while the flush runs.
    defaults->set(FinderServicePreference::servicesStatusKey, json{{key, FinderServicePreference::entry(false)}});
    finishFlush(task, false);

    EXPECT_TRUE(preference->flushFailed());
    // The switch was published as on when the call began. It is off now because the stored status
    // is read again after the flush.
    EXPECT_FALSE(preference->isEnabled()) << "what the status says after the flush";
    // One signal when applying starts and one when it ends, after a failed flush too.
    EXPECT_EQ(applying.count(), 2);
}

// ---- Registration and the provider -----------------------------------------------

TEST(ServicesMenuBuild, ReadsVersionAndBuildWithZeroForWhatIsMissing) {
    // Only text counts as a version or a build: the number 12 is treated like a missing key and
    // gives 0. A null info is accepted as well and gives 0 for both parts.
    const struct {
        json info;
        std::string build;
    } cases[] = {
        {json{{"CFBundleShortVersionString", "1.2"}, {"CFBundleVersion", "345"}}, "1.2 (345)"},
        {json{{"CFBundleShortVersionString", "1.2"}}, "1.2 (0)"},
        {json{{"CFBundleShortVersionString", 12}, {"CFBundleVersion", "9"}}, "0 (9)"},
        {json::object(), "0 (0)"},
        {json(), "0 (0)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ServicesMenuRegistration::build(c.info), c.build) << c.info.dump();
}

TEST(ServicesMenuRegistration, UpdatesOnceForEachNewBuildAndNeverUnderATestHost) {
    InMemoryUserDefaults defaults;
    int updates = 0;
    const auto update = [&] { ++updates; };
    // Passed in explicitly, because this test itself runs under a test host, where no update would
    // happen.
    const TestHost::Environment application{{"PATH", "/usr/bin"}};

    ServicesMenuRegistration::refreshIfNeeded(defaults, "1.0 (1)", update, application);
    // The first call stored its build, so the same build asks for no second update. Build 2 of the
    // same version counts as new.
    ServicesMenuRegistration::refreshIfNeeded(defaults, "1.0 (1)", update, application);
    EXPECT_EQ(updates, 1);
    ServicesMenuRegistration::refreshIfNeeded(defaults, "1.0 (2)", update, application);
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(defaults.stringValue(ServicesMenuRegistration::registeredBuildKey), "1.0 (2)");

    InMemoryUserDefaults underTest;
    // Leaves out the environment, so the one of this test process is used. The update is skipped
    // and the build is not stored, as the last check shows.
    ServicesMenuRegistration::refreshIfNeeded(underTest, "1.0 (3)", update);
    EXPECT_EQ(updates, 2);
    EXPECT_FALSE(underTest.object(ServicesMenuRegistration::registeredBuildKey));
}

TEST(FinderUninstallProvider, HandsOnlyLocalFilesOnAsOneRequest) {
    std::vector<std::vector<fs::path>> requests;
    FinderUninstallProvider provider([&](const std::vector<fs::path>& apps) { requests.push_back(apps); });

    // A plain absolute path is taken as it stands, space included, while a file URL is decoded, so
    // C%20d.app becomes C d.app. The web address and both relative forms are left out, and the
    // order of the rest is kept.
    provider.uninstallWithKestro({"/Applications/A b.app", "file:///Users/t/Desktop/C%20d.app",
                                  "https://example.com/E.app", "relative/F.app", "file:relative.app"});
    // Nothing is left of this list, yet the handler is called with an empty one, so the user's
    // choice still gets an answer.
    provider.uninstallWithKestro({"https://example.com/E.app"});

    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], (std::vector<fs::path>{"/Applications/A b.app", "/Users/t/Desktop/C d.app"}));
    EXPECT_TRUE(requests[1].empty()) << "still a request, which the handler refuses";
}

}  // namespace
}  // namespace vantorel
