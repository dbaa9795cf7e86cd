/*
 * Checks how a request to uninstall an app from outside is decided, worded and answered. The first
 * part calls resolve with paths in a temporary home and compares the Outcome, then compares the
 * texts that refusal makes of one. The second part sends paths to ExternalUninstallRequests, which
 * decides on a pool thread and answers on the main thread by opening the uninstaller or showing an
 * alert. A gate in the places callback holds those decisions, so a test calls handle, looks at the
 * pending state, and then calls settle before it looks at the answer.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>
#include <condition_variable>
#include <mutex>

#include "Services/Apps/AppFolders.h"
#include "Services/EntryPoints/State/ExternalUninstallRequests.h"
#include "support/TempHome.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using namespace ExternalUninstallRequest;

// ---- Deciding ----------------------------------------------------------------------

class ResolveTest : public ::testing::Test {
protected:
    Outcome resolveOf(std::vector<fs::path> paths) {
        return resolve(paths, roots, {"local.vantorel.app", "local.vantorel.app.debug"}, home.home(),
                       [this](const fs::path& app) {
                           // An app without an entry here reads as an empty object, so a test
                           // names only the keys it cares about and the app's name then comes from
                           // its file.
                           const auto found = infos.find(app.string());
                           return found == infos.end() ? nlohmann::json::object() : found->second;
                       });
    }

    // Members are built in this order, and the next two need the ones above them: applications is
    // made inside home, and roots copies applications.
    fixtures::TempHome home;
    fs::path applications = home.makeFolder(home.base().string() + "/Applications");
    std::vector<fs::path> roots{applications, home.path("Applications")};
    std::map<std::string, nlohmann::json> infos;
};

TEST_F(ResolveTest, CountsOnlyFilesNamedExactlyApp) {
    const auto notes = home.makeFolder(applications.string() + "/Notes.app");
    const auto mail = home.makeFolder(applications.string() + "/Mail.app");
    const auto document = home.writeFile("Documents/Report.pdf");
    struct Case {
        const char* name;
        std::vector<fs::path> paths;
        Outcome expected;
    };
    // The extension is compared with its case, so Tool.APP is no app. The document beside
    // Notes.app is left out of the count, which leaves one app and not several. The slash at the
    // end of that path gives it an empty file name in std::filesystem, yet the outcome has to
    // carry the path without the slash.
    const Case cases[] = {
        {"nothing", {}, NoApp{}},
        {"a document", {document}, NoApp{}},
        {"an upper-case extension", {applications / "Tool.APP"}, NoApp{}},
        {"two apps", {notes, mail}, SeveralApps{2}},
        {"a document and an app", {document, notes.string() + "/"}, Uninstall{notes.string(), "Notes"}},
    };
    for (const auto& c : cases) {
        // Adds the case's name to a failure message, which would otherwise point at the same line
        // for all five cases.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveOf(c.paths), c.expected);
    }
}

TEST_F(ResolveTest, RefusesThisApplicationAndTheSystemsApps) {
    const auto self = home.makeFolder(applications.string() + "/Brisklet.app");
    // The identifier from the info marks the app as this application, and it is one of the two
    // that resolveOf passes in.
    infos[self.string()] = {{"CFBundleIdentifier", "local.vantorel.app"}};
    EXPECT_EQ(resolveOf({self}), Outcome{KestroItself{}});
    // The test makes no folder at this path: the path and the info entry are enough for the
    // outcome.
    infos["/System/Applications/Calculator.app"] = {{"CFBundleDisplayName", "Calculator"}};
    EXPECT_EQ(resolveOf({"/System/Applications/Calculator.app"}), Outcome{AppleApp{"Calculator"}});
}

// An app in a subfolder of a root counts as listed. One inside another app's folder is refused
// even though it lies below a root too, and the outcome names the inner app, not its host. Outside
// the roots, the outcome carries the folder that holds the app.
TEST_F(ResolveTest, JudgesTheAppByWhereItLies) {
    const auto nested = home.makeFolder(applications.string() + "/Utilities/Tool.app");
    const auto inner = home.makeFolder(applications.string() + "/Host.app/Contents/Helpers/Inner.app");
    const auto desktop = home.makeFolder("Desktop/Thing.app");
    // The outer parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(resolveOf({nested}), (Outcome{Uninstall{nested.string(), "Tool"}}));
    EXPECT_EQ(resolveOf({inner}), Outcome{InsideAnotherApp{"Inner"}});
    EXPECT_EQ(resolveOf({desktop}), (Outcome{OutsideApplications{"Thing", home.path("Desktop").string()}}));
}

TEST_F(ResolveTest, NamesTheAppByItsDisplayNameElseItsBundleNameElseItsFile) {
    // The Desktop is no root, so the outcome is OutsideApplications, which carries the name under
    // test.
    const auto app = home.makeFolder("Desktop/file-name.app");
    struct Case {
        nlohmann::json info;
        std::string name;
    };
    // An empty display name counts as a missing one, so the second case falls through to the
    // bundle name. With neither key the name is the file name without its extension.
    const Case cases[] = {
        {{{"CFBundleDisplayName", "Display"}, {"CFBundleName", "Bundle"}}, "Display"},
        {{{"CFBundleDisplayName", ""}, {"CFBundleName", "Bundle"}}, "Bundle"},
        {nlohmann::json::object(), "file-name"},
    };
    for (const auto& c : cases) {
        infos[app.string()] = c.info;
        const auto outcome = resolveOf({app});
        // Stops here on another outcome, as std::get would throw on it.
        ASSERT_TRUE(std::holds_alternative<OutsideApplications>(outcome));
        EXPECT_EQ(std::get<OutsideApplications>(outcome).name, c.name);
    }
}

TEST(ExternalUninstallRefusal, TextsOfEachOutcome) {
    struct Case {
        Outcome outcome;
        std::string title;
        std::string detailStart;
    };
    const Case cases[] = {
        {SeveralApps{2}, "Choose one app", "Brisklet uninstalls one app at a time from Finder."},
        {InsideAnotherApp{"Inner"}, "Inner is part of another app", "Inner is inside another app or package"},
        {AppleApp{"Calculator"}, "Calculator is part of macOS", "Brisklet never removes Apple's built-in apps."},
        {NoApp{}, "Choose an app to uninstall", "Brisklet uninstalls apps. Select an app in Finder"},
        {KestroItself{}, "Brisklet cannot uninstall itself", "To remove Brisklet, drag it"},
    };
    for (const auto& c : cases) {
        const auto shown = refusal(c.outcome);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->title, c.title);
        // A search backwards from position 0 can match only at the start, so a result of 0 means
        // that the detail begins with the expected words.
        EXPECT_EQ(shown->detail.rfind(c.detailStart, 0), 0u) << shown->detail;
        // These outcomes offer no folder to add, so both functions have to give the same text. The
        // outcome further down is the one where they differ.
        EXPECT_EQ(refusalWithoutAddingFolder(c.outcome), shown);
    }
    // An app that can be uninstalled has nothing to refuse, so the result is empty.
    EXPECT_FALSE(refusal(Uninstall{"/Applications/A.app", "A"}));

    // The text shows the last part of the folder's path: /home/tester/Desktop appears as Desktop.
    const Outcome outside = OutsideApplications{"Thing", "/home/tester/Desktop"};
    EXPECT_EQ(refusal(outside)->title, "Thing isn't in a folder Brisklet lists apps from");
    EXPECT_EQ(
        refusal(outside)->detail,
        "Brisklet lists apps in Applications, on drives you plug in, and in folders you add. Add \u201CDesktop\u201D "
        "to uninstall Thing here, or drag it to the Trash yourself.");
    EXPECT_EQ(refusalWithoutAddingFolder(outside)->title, refusal(outside)->title);
    EXPECT_EQ(refusalWithoutAddingFolder(outside)->detail,
              "Brisklet lists apps in Applications, on drives you plug in, and in folders you add. Put Thing in a "
              "folder, then add that folder, or drag it to the Trash yourself.");
}

// ---- Answering ----------------------------------------------------------------------

class ExternalUninstallRequestsTest : public ::testing::Test {
protected:
    ExternalUninstallRequestsTest() { home.makeMacStyleHome(); }
    // No deciding thread may be left waiting at the gate of a fixture that goes.
    ~ExternalUninstallRequestsTest() override {
        // The gate opens first, because waitForDone would never return while a thread still waits
        // at it.
        setGate(true);
        QThreadPool::globalInstance()->waitForDone();
    }

    // Lets every decision finish and its answer reach the main thread. Until
    // then the deciding threads wait at a gate: a decision ready before its
    // request returned would be answered at once, which a fast build did, so
    // the tests could not see what a request answers while it is pending.
    void settle() {
        setGate(true);
        QThreadPool::globalInstance()->waitForDone();
        // Several turns, since an event handled in one turn can post another that runs in the
        // next.
        for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
        // Closed again, so that a later request in the same test is pending until the next settle.
        setGate(false);
    }

    void setGate(bool open) {
        {
            // The flag changes under the lock, so a thread between its check and its wait cannot
            // miss the change. The lock is released before the notify, so woken threads do not run
            // straight into it.
            const std::scoped_lock lock(gateLock);
            gateOpen = open;
        }
        gateOpened.notify_all();
    }

    AppFolders::Places placesPastTheGate() {
        std::unique_lock lock(gateLock);
        gateOpened.wait(lock, [this] { return gateOpen; });
        return places();
    }

    // Does not wait at the gate, so addFolder can use it while the gate is closed.
    AppFolders::Places places() const { return {home.home(), home.base() / "Volumes", home.base() / "handoff"}; }

    fixtures::TempHome home;
    std::mutex gateLock;
    std::condition_variable gateOpened;
    bool gateOpen = false;
    std::vector<std::pair<std::string, std::string>> opened;
    std::vector<AlertRequest> alerts;
    std::vector<std::function<void(int)>> answers;
    std::vector<fs::path> added;
    // Declared last, so the members its callbacks use are built before it and destroyed after it.
    ExternalUninstallRequests requests{{
        .places = [this] { return placesPastTheGate(); },
        .kestroBundleIDs = {"local.vantorel.app"},
        .readInfo = {},
        .showUninstaller = [this](std::string appID, std::string name) -> QCoro::Task<> {
            // The app's ID comes first and its name second. The tests expect the app's path as the
            // ID.
            opened.emplace_back(std::move(appID), std::move(name));
            co_return;
        },
        .addFolder = [this](fs::path folder) -> QCoro::Task<std::optional<Refusal>> {
            added.push_back(folder);
            // Really adds the folder under the temporary home, so the app counts as listed
            // afterwards. Returning nullopt tells the caller that the folder was not refused.
            AppFolders::add(folder, places(), Clock::shared()->now());
            co_return std::nullopt;
        },
        .alerts =
            [this](AlertRequest alert, std::function<void(int)> answered) {
                alerts.push_back(std::move(alert));
                // Kept and not called, so the request goes on waiting until the test presses a
                // button by passing its index.
                answers.push_back(std::move(answered));
            },
    }};
};

TEST_F(ExternalUninstallRequestsTest, AListedAppOpensTheUninstaller) {
    const auto app = home.makeFolder("Applications/Notes.app");
    requests.handle({app});
    EXPECT_TRUE(opened.empty()) << "the answer comes later";
    settle();
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::string>>{{app.string(), "Notes"}}));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(ExternalUninstallRequestsTest, ARefusalIsOneAlertWithAnOKButton) {
    requests.handle({home.writeFile("Documents/notes.txt")});
    settle();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], (AlertRequest{"Choose an app to uninstall",
                                       "Brisklet uninstalls apps. Select an app in Finder and try again.",
                                       {"OK"}}));
    EXPECT_TRUE(opened.empty());
}

TEST_F(ExternalUninstallRequestsTest, OfTwoQuickRequestsOnlyTheSecondAnswers) {
    const auto first = home.makeFolder("Applications/First.app");
    const auto second = home.makeFolder("Applications/Second.app");
    requests.handle({first});
    requests.handle({second});
    settle();
    // Requests are numbered from 1. Both decisions finish inside settle, but the first no longer
    // has the latest number and so opens nothing.
    EXPECT_EQ(requests.latestRequest(), 2);
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::string>>{{second.string(), "Second"}}));
}

TEST_F(ExternalUninstallRequestsTest, AnAppOnTheDesktopOffersItsFolderThenOpensTheUninstaller) {
    const auto app = home.makeFolder("Desktop/Thing.app");
    requests.handle({app});
    settle();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Thing isn't in a folder Brisklet lists apps from");
    EXPECT_NE(alerts[0].detail.find("Add \u201CDesktop\u201D to uninstall Thing here"), std::string::npos);
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"Add Folder", "Cancel"}));

    // The number is an index into the alert's buttons, where 0 is Add Folder and 1 is Cancel.
    answers[0](1);  // Cancel
    settle();
    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(opened.empty());

    requests.handle({app});
    settle();
    // The cancelled request left its callback in answers too, so the one for this alert is the
    // last.
    answers.back()(0);  // Add Folder
    settle();
    EXPECT_EQ(added, std::vector<fs::path>{home.path("Desktop")});
    // The uninstaller opens from the same request, with no second call of handle.
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::string>>{{app.string(), "Thing"}}));
}

TEST_F(ExternalUninstallRequestsTest, AFolderThatCannotBeAddedGetsTheAlertWithoutTheOffer) {
    // The home folder itself is too broad to list apps from.
    const auto app = home.makeFolder("Thing.app");
    requests.handle({app});
    settle();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_NE(alerts[0].detail.find("Put Thing in a folder"), std::string::npos);
}

}  // namespace
}  // namespace vantorel
