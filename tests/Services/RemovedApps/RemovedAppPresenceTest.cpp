/*
 * Checks the last look taken at a confirmed leftover plan before anything is removed. A plan for a
 * removed Editor goes through revalidate together with the current state of the machine, and comes
 * back either trimmed of items that another app now claims or not at all. That state is made of
 * app bundles in a temporary home, the files below the handoff folder and two replaced hooks, one
 * for the clock and one for the search for other copies.
 */
#include <gtest/gtest.h>

#include "Platform/AtomicFile.h"
#include "Services/Apps/DriveAppMemory.h"
#include "Services/RemovedApps/RemovedAppHandoff.h"
#include "Services/RemovedApps/RemovedAppReviewPresence.h"
#include "support/TempHome.h"

namespace vantorel::testing {
namespace {

namespace fs = std::filesystem;
using C = UninstallCategory;

// A removed Editor whose review was confirmed, over a temporary machine
// whose application folders are "/Applications" and "~/Applications".
class RevalidationTest : public ::testing::Test {
protected:
    AppFolders::Places apps() const { return {home.home(), home.roots().volumes, home.base() / "handoff"}; }
    // Starts from the real defaults and replaces only two hooks. The copy hook captures the
    // fixture and reads otherCopy when called, so the result must not outlive the test object.
    RemovedAppPresence::Places places() const {
        auto places = RemovedAppPresence::Places::forApps(apps());
        places.otherCopyExists = [this](const InstalledApp&) { return otherCopy; };
        places.now = [] { return now; };
        return places;
    }
    fs::path app(const fs::path& folder, const std::string& name, const std::string& identifier) const {
        return home.tree().writeAppBundle(folder.string(), name, identifier);
    }
    fs::path library(const std::string& relative) const { return home.path("Library/" + relative); }

    // Describes Editor without creating its bundle, so the app counts as gone. The first item
    // matches by identifier and starts selected; the other two match by name alone, which another
    // app can share.
    RemovedAppLeftoverPlan plan() const {
        InstalledApp editor;
        editor.name = "Editor";
        editor.bundleID = "com.example.editor";
        editor.bundleURL = home.roots().applications / "Editor.app";
        const auto item = [](const fs::path& path, C category, MatchReason reason) {
            UninstallItem found;
            found.path = path;
            found.category = category;
            found.matchReason = reason;
            found.isSelected = reason == MatchReason::bundleID;
            return found;
        };
        return {editor,
                {item(library("Caches/com.example.editor"), C::caches, MatchReason::bundleID),
                 item(library("Application Support/Writer"), C::applicationSupport, MatchReason::appName),
                 item(library("Application Support/Away"), C::applicationSupport, MatchReason::appName)},
                std::nullopt};
    }
    static std::vector<std::string> names(const std::vector<UninstallItem>& items) {
        std::vector<std::string> found;
        for (const auto& item : items) found.push_back(item.path.filename().string());
        return found;
    }

    static inline const Date now = Date(std::chrono::seconds(1'800'000'000));
    fixtures::TempHome home;
    bool otherCopy = false;
};

TEST_F(RevalidationTest, ItemsAnInstalledOrUnlistedDriveAppUsesNowAreDropped) {
    app(home.roots().applications, "Writer", "com.example.writer");
    DriveAppMemory::Entry away;
    // Nothing is created at this path: the app is known only from the remembered entry, as with a
    // drive that isn't attached.
    away.bundlePath = (home.roots().volumes / "Gone/Applications/Away.app").string();
    away.name = "Away";
    away.rootPath = (home.roots().volumes / "Gone/Applications").string();
    // Must go below the same handoff root that places() is built from, or the entry would not be
    // found.
    AtomicFile::write(DriveAppMemory::file(apps().handoffRoot), DriveAppMemory::encoded({away}));

    const auto checked = RemovedAppPresence::revalidate(plan(), places(), {});
    ASSERT_TRUE(checked);
    // Writer is dropped for the installed app and Away for the remembered one. What remains keeps
    // its selection.
    EXPECT_EQ(names(checked->items), std::vector<std::string>{"com.example.editor"});
    EXPECT_TRUE(checked->items[0].isSelected);
}

// The app is back, under any folder name; another copy of it turned up; or
// this application removed it itself: nothing of it may go.
TEST_F(RevalidationTest, NothingGoesOnceTheReviewIsNoLongerWorthIt) {
    // Shows that the untouched plan passes, so each later refusal is due to the one condition
    // changed before it.
    EXPECT_TRUE(RemovedAppPresence::revalidate(plan(), places(), {}));

    otherCopy = true;
    EXPECT_FALSE(RemovedAppPresence::revalidate(plan(), places(), {})) << "another copy exists";
    otherCopy = false;

    RemovedAppHandoff::ignore(apps().handoffRoot, {plan().app.id()}, now);
    EXPECT_FALSE(RemovedAppPresence::revalidate(plan(), places(), {})) << "removed by this application";
    // This call has to supersede the entry made at now, which would otherwise still be in force.
    // Dated an hour back, it is past its ten minutes.
    RemovedAppHandoff::ignore(apps().handoffRoot, {plan().app.id()}, now - std::chrono::hours(1));
    EXPECT_TRUE(RemovedAppPresence::revalidate(plan(), places(), {})) << "the ignore list has run out";

    // Folder, bundle name and letter case all differ, so only the identifier, compared without
    // case, can reveal the return. The bundle stays on disk, which is why this step comes last.
    app(home.home() / "Applications", "Editor Copy", "COM.EXAMPLE.EDITOR");
    EXPECT_FALSE(RemovedAppPresence::revalidate(plan(), places(), {})) << "installed again";
}

TEST_F(RevalidationTest, AnAppWithoutIdentifierIsNeverRevalidatedForRemoval) {
    auto unnamed = plan();
    // The plan is otherwise the one accepted above; the missing identifier alone must refuse it.
    unnamed.app.bundleID.reset();
    EXPECT_FALSE(RemovedAppPresence::revalidate(unnamed, places(), {}));
}

}  // namespace
}  // namespace vantorel::testing
