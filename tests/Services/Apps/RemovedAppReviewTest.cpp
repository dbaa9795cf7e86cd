/*
 * Checks which leftovers of a removed app the review offers and which of them start ticked. The
 * fixture describes the app and its candidate items, the filter drops what a surviving app claims,
 * and the test compares the remaining names and ticks in input order.
 */
#include <gtest/gtest.h>

#include "AppsFixture.h"
#include "Services/Apps/RemovedAppReviewFiltering.h"

namespace vantorel::testing {
namespace {

using C = UninstallCategory;

class RemovedAppReviewTest : public AppsTest {
protected:
    // Only describes the app; no bundle is created at this path.
    InstalledApp removed() const {
        InstalledApp app;
        app.name = "Editor";
        app.bundleID = "com.example.editor";
        app.bundleURL = applications() / "Editor.app";
        return app;
    }
    // The headline is the same on each item, so only path, category and match reason can make a
    // difference.
    UninstallItem item(const std::filesystem::path& path, C category, MatchReason reason) const {
        UninstallItem found;
        found.path = path;
        found.category = category;
        found.matchReason = reason;
        found.safetyInfo.headline = "Editor";
        return found;
    }
    std::filesystem::path library(const std::string& relative) const { return home.path("Library/" + relative); }
};

TEST_F(RemovedAppReviewTest, TheReviewOffersWhatNoSurvivorClaimsAndTicksOnlyStrongTiesInTheHomeFolder) {
    const auto app = removed();
    InstalledApp survivor;
    survivor.name = "Viewer";
    survivor.bundleID = "com.example.viewer";
    survivor.bundleURL = applications() / "Viewer.app";
    const std::vector<UninstallItem> items{
        item(app.bundleURL, C::bundle, MatchReason::appBundle),
        item(library("Caches/com.example.editor"), C::caches, MatchReason::bundleID),
        item(library("Application Support/Editor"), C::applicationSupport, MatchReason::appName),
        item(library("Caches/com.example.viewer"), C::caches, MatchReason::bundleID),
        item(home.roots().library / "Application Support/com.example.editor", C::applicationSupport,
             MatchReason::bundleID),
        item(library("Group Containers/ABCDE12345.com.example.editor"), C::groupContainers, MatchReason::groupID),
    };
    // The removed app among the survivors claims nothing: it is the owner.
    const auto offered = RemovedAppReviewFiltering::reviewItems(items, app, {survivor, app}, {}, home.home(), {});
    // Six items go in and four come out: the app's own bundle is not offered, and the Viewer cache
    // belongs to the survivor.
    EXPECT_EQ(fileNames(offered), (std::vector<std::string>{"com.example.editor", "Editor", "com.example.editor",
                                                            "ABCDE12345.com.example.editor"}));
    std::vector<bool> ticked;
    for (const auto& entry : offered) ticked.push_back(entry.isSelected);
    // Both bundle ID and group ID matches in the home Library are ticked. "Editor" matched by name
    // alone, and the third item lies under roots().library instead of the home folder, so these
    // two are offered unticked.
    EXPECT_EQ(ticked, (std::vector<bool>{true, false, false, true}));
}

}  // namespace
}  // namespace vantorel::testing
