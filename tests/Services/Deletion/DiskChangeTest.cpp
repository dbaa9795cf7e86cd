/*
 * Checks how a set of paths that left or arrived on disk answers questions about other paths:
 * whether a path went along with a moved item, and whether a folder above a moved item lost or
 * gained content. One table of paths is put to the change itself, to two lookups built from it and
 * to a collector of places, so a difference between them shows up as a failure. The other tests
 * cover building and merging changes, and measuring folders again on real files.
 */
#include <gtest/gtest.h>

#include <set>

#include "Services/Deletion/DiskChange.h"
#include "Utilities/FolderSizing.h"
#include "support/TempHome.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

TEST(DiskChange, TellsWhatLeftAndWhichFoldersLostOrGainedContent) {
    DiskChange change;
    change.left = {"/h/Library/Caches/Firefox/Profiles/a/cache2", "/h/Apps/Tool.app"};
    change.arrived = {"/h/Documents/restored.txt"};
    struct Case {
        const char* path;
        bool takes;
        bool changesContent;
    };
    // Several rows are near misses: "cache" and "cache2x" share text with the moved "cache2" but
    // are other path components, so a plain string prefix test would fail here. A moved path
    // counts as taken, not as a folder whose content changed; its ancestors up to "/" are the
    // reverse.
    const Case cases[] = {
        {"/h/Library/Caches/Firefox/Profiles/a/cache2", true, false},
        {"/h/Library/Caches/Firefox/Profiles/a/cache2/entries/1", true, false},
        {"/h/Library/Caches/Firefox", false, true},
        {"/h/Library/Caches/Firefox/Profiles/a", false, true},
        {"/h/Library/Caches/Firefox/Profiles/a/cache", false, false},
        {"/h/Library/Caches/Firefox/Profiles/a/cache2x", false, false},
        {"/h/Apps/Tool.app/Contents", true, false},
        {"/h/Apps/Tool.appendix", false, false},
        {"/h/Apps", false, true},
        {"/h/Documents", false, true},
        {"/h/Documents/restored.txt", false, false},
        {"/h", false, true},
        {"/", false, true},
        {"/elsewhere", false, false},
        {"/h/Documents/restored", false, false},
    };
    const DiskChangeTakes takes(change.left);
    const DiskChangeFolders folders(change);
    DiskChangePlaces places(change);
    std::set<std::string> noted;
    for (const auto& c : cases) {
        EXPECT_EQ(change.takes(c.path), c.takes) << c.path;
        EXPECT_EQ(takes(std::string_view(c.path)), c.takes) << c.path;
        // The added "/./" makes this overload normalize the path before it compares.
        EXPECT_EQ(takes(fs::path(std::string(c.path) + "/./")), c.takes) << c.path;
        EXPECT_EQ(change.changesContentOf(c.path), c.changesContent) << c.path;
        EXPECT_EQ(folders.changesContentOf(c.path), c.changesContent) << c.path;
        const auto hash = std::hash<std::string>{}(c.path);
        // The hash test is a prefilter that may let a wrong path through but must not turn a
        // changed folder away, so it is compared together with the exact answer.
        EXPECT_EQ(folders.mayChangeContentOf(hash) && folders.changesContentOf(c.path), c.changesContent) << c.path;
        // Each path noted once by its key after its hash's bit, once as a
        // row writes it.
        if (c.changesContent) EXPECT_TRUE(places.mayNote(hash)) << c.path;
        if (places.mayNote(hash)) places.note(std::string(c.path));
        // This runs without the prefilter, so the collector has to drop unaffected paths itself
        // and fold "/h/Apps/." into "/h/Apps"; otherwise the sets differ below.
        places.noteAsWritten(std::string(c.path) + "/.");
        if (c.changesContent) noted.insert(c.path);
    }
    EXPECT_EQ(places.places(), noted);
    EXPECT_TRUE(DiskChangeFolders(DiskChange{}).empty());
    EXPECT_TRUE(DiskChangePlaces(DiskChange{}).needsNoNotes());
}

TEST(DiskChange, IsBuiltFromStandardizedPathsOfWhatMoved) {
    const auto change = DiskChange::leaving({"/h/a/../b/", "/h/c/./d"});
    EXPECT_EQ(change.left, (std::set<std::string>{"/h/b", "/h/c/d"}));
    DeletionReport report;
    report.deletedItems.push_back(DeletedItem::make("/h/x/../y", 10, std::nullopt, true));
    EXPECT_EQ(DiskChange::of(report).left, (std::set<std::string>{"/h/y"}));
    auto both = change;
    both.add(DiskChange{{}, {"/h/z"}});
    EXPECT_EQ(both.left.size(), 2u);
    EXPECT_EQ(both.arrived, (std::set<std::string>{"/h/z"}));
    EXPECT_TRUE(DiskChange{}.empty());
}

TEST(DiskChangeMeasure, ANothingLeftFolderIsGoneOrHoldsOnlyEmptyFolders) {
    fixtures::TempHome home;
    const auto emptyTree = home.makeFolder("empty/a/b");
    const auto withFile = home.writeFileOfSize("full/a/b/file", 10);
    const auto withLink = home.makeFolder("linked/a");
    // The target does not exist, so the link has to count as an entry in its own right.
    fs::create_symlink("/nowhere", withLink / "link");
    const auto root = home.home();
    EXPECT_TRUE(DiskChangeMeasure::holdsNothing(root / "empty"));
    EXPECT_TRUE(DiskChangeMeasure::holdsNothing(root / "missing"));
    EXPECT_FALSE(DiskChangeMeasure::holdsNothing(root / "full"));
    EXPECT_FALSE(DiskChangeMeasure::holdsNothing(withFile));
    EXPECT_FALSE(DiskChangeMeasure::holdsNothing(root / "linked")) << "a link is something a cleanup moves";

    const auto measured = DiskChangeMeasure::remeasure(
        {(root / "empty").string(), (root / "missing").string(), (root / "full").string()});
    EXPECT_EQ(measured.at((root / "empty").string()), std::nullopt);
    EXPECT_EQ(measured.at((root / "missing").string()), std::nullopt);
    EXPECT_EQ(measured.at((root / "full").string()), FolderSizing::directoryByteSizeIfMeasurable(root / "full"));
}

}  // namespace
}  // namespace vantorel
