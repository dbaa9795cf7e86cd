/*
 * Runs the deleter on real files in a temporary home while some paths are excluded, then compares
 * what stayed, what reached the Trash and what the report says. The parameterized test fills the
 * fixture's sets first, then hands one finding per case to the cache pass, which moves the parts
 * around an exclusion. Two further tests cover an exclusion that appears in the middle of a run,
 * and an item picked by the user, which is left whole instead of being split.
 */
#include <algorithm>

#include "DeleterFixture.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

// One finding handed to the cache pass while the user excludes something at
// or inside it.
struct ExclusionCase {
    // Used as the generated test's name, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char* name;
    const char* finding;  // below ~/Library/Caches
    bool contentsOnly;
    std::vector<const char*> excluded;  // below ~/Library/Caches
    std::vector<const char*> stay;      // files that must still be in place
    std::vector<const char*> go;        // files that must be in the Trash
    // Must be written in sorted order, because the test sorts the reported paths but not these.
    std::vector<const char*> skipped;   // reported as left for the exclusion
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ExclusionCase; without it a failure would print the parameter as raw bytes.
void PrintTo(const ExclusionCase& c, std::ostream* out) {
    *out << c.name;
}

class ExclusionTest : public DeleterTest, public ::testing::WithParamInterface<ExclusionCase> {
protected:
    // Each case starts from the same seven files. A case need not list them all: a file named in
    // neither list is simply not checked.
    ExclusionTest() {
        for (const auto* file : {"com.app/data.db", "com.app/Cache/blob", "com.app/Cache/keep/k.bin",
                                 "com.app/Cache/other.bin", "com.app/.hidden", "Reports/a.crash", "Reports/b.crash"})
            home.writeFileOfSize(("Library/Caches/" + std::string(file)).c_str(), 6000);
    }
    // Exclusions are stored with links resolved, while findings and expected skips keep the path
    // as built from the home. The two spellings differ when the temporary home lies behind a link.
    std::string canonical(const char* relative) const { return fs::weakly_canonical(caches(relative)).string(); }
};

TEST_P(ExclusionTest, NothingExcludedMovesAndTheRestDoes) {
    const auto& c = GetParam();
    const auto finding = caches(c.finding);
    if (c.contentsOnly) contentsOnly.insert(finding.string());
    for (const auto* path : c.excluded) excluded.insert(canonical(path));
    std::int64_t goingBytes = 0;
    // Sizes have to be read before the run, since these files are gone from their places
    // afterwards.
    for (const auto* file : c.go) goingBytes += FileDeleter::contentsEntrySizes({caches(file)}).at(caches(file));

    // The finding is offered at 1 byte, so a report that credited the offered size instead of the
    // moved content would fail the byte check at the end.
    const auto report = deleter().deleteItems({finding}, {}, {{finding.string(), 1}}, {}, progress());

    for (const auto* file : c.stay) EXPECT_TRUE(fs::exists(caches(file))) << file;
    for (const auto* file : c.go) {
        EXPECT_FALSE(fs::exists(caches(file))) << file;
        // The bare file name is enough to tell the files apart, because no two in the fixture's
        // tree share one.
        EXPECT_TRUE(inTrash(caches(file).filename().string())) << file;
    }
    EXPECT_TRUE(report.failedItems.empty());
    std::vector<std::string> skipped;
    for (const auto& item : report.skippedItems) {
        EXPECT_EQ(item.reason, SkippedDeletionItem::excludedByUser);
        // An exclusion is the user's own choice, so its skip is recorded without being flagged for
        // display.
        EXPECT_FALSE(item.isUserVisible);
        skipped.push_back(item.path);
    }
    std::vector<std::string> expectedSkips;
    for (const auto* path : c.skipped) expectedSkips.push_back(caches(path).string());
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ(skipped, expectedSkips);
    if (c.go.empty()) {
        EXPECT_TRUE(report.deletedItems.empty());
        EXPECT_EQ(report.bytesMovedToTrash, 0);
    } else {
        // Credited with what moved, not with the size the finding was offered at.
        ASSERT_EQ(report.deletedItems.size(), 1u);
        // However many pieces were moved, the report holds a single item under the finding's own
        // path.
        EXPECT_EQ(report.deletedItems[0].path, finding.string());
        EXPECT_EQ(report.bytesMovedToTrash, goingBytes);
    }
}

// When a file and its folder are both excluded, as with "keep" and "keep/k.bin", one skip is
// expected, for the outer path. In that case "com.app" is split, and "Cache" inside it is split
// again, so that "blob" and "other.bin" still go. In the last two cases nothing moves, and the
// skip names the finding even where the exclusion sits on its parent.
INSTANTIATE_TEST_SUITE_P(DeletionExclusions, ExclusionTest,
                         ::testing::Values(ExclusionCase{"ExcludedFileInAContentsOnlyFolder",
                                                         "Reports",
                                                         true,
                                                         {"Reports/a.crash"},
                                                         {"Reports/a.crash"},
                                                         {"Reports/b.crash"},
                                                         {"Reports/a.crash"}},
                                           ExclusionCase{"ExcludedSubFolderOfAWholeFolderFinding",
                                                         "com.app",
                                                         false,
                                                         {"com.app/Cache"},
                                                         {"com.app/Cache/blob", "com.app/Cache/keep/k.bin",
                                                          "com.app/Cache/other.bin"},
                                                         {"com.app/data.db", "com.app/.hidden"},
                                                         {"com.app/Cache"}},
                                           ExclusionCase{"ExcludedFileTwoLevelsDown",
                                                         "com.app",
                                                         false,
                                                         {"com.app/Cache/keep/k.bin", "com.app/Cache/keep"},
                                                         {"com.app/Cache/keep/k.bin"},
                                                         {"com.app/data.db", "com.app/.hidden", "com.app/Cache/blob",
                                                          "com.app/Cache/other.bin"},
                                                         {"com.app/Cache/keep"}},
                                           ExclusionCase{"ExcludedFindingItself",
                                                         "com.app",
                                                         false,
                                                         {"com.app"},
                                                         {"com.app/data.db", "com.app/Cache/blob"},
                                                         {},
                                                         {"com.app"}},
                                           ExclusionCase{"FindingInsideAnExcludedFolder",
                                                         "com.app/Cache",
                                                         false,
                                                         {"com.app"},
                                                         {"com.app/Cache/blob"},
                                                         {},
                                                         {"com.app/Cache"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeleterTest, AnExclusionAddedDuringTheRunHoldsForTheItemsStillToMove) {
    const auto first = home.writeFile("Library/Caches/first/f", "1");
    const auto second = home.writeFile("Library/Caches/second/Cache/s", "2");
    const auto kept = home.writeFile("Library/Caches/second/Cache/keep", "3");
    // The hook adds the exclusion when the first item is about to move, so the run has already
    // begun and a set read once at the start would miss it.
    beforeMove = [&](const fs::path& item) {
        if (item == first.parent_path()) excluded.insert(fs::weakly_canonical(kept).string());
    };
    // The second item is the folder "second", two levels above the kept file, so the late
    // exclusion must also cause that folder to be split.
    const auto report = deleter().deleteItems({first.parent_path(), second.parent_path().parent_path()});
    EXPECT_TRUE(inTrash("first"));
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(second));
    ASSERT_EQ(report.skippedItems.size(), 1u);
    // The exclusion was inserted in resolved form, yet the skip is expected under the path as it
    // was built from the home.
    EXPECT_EQ(report.skippedItems[0].path, kept.string());
}

TEST_F(DeleterTest, AUserPickedItemHoldingAnExclusionStaysWhole) {
    const auto app = home.writeFile("Applications/Tool.app/Contents/Info.plist", "p");
    const auto pinned = home.writeFile("Applications/Tool.app/Contents/Resources/pinned", "x");
    // Answers yes for any path, so eligibility cannot be what holds the bundle back.
    collaborators.eligibility.uninstall = [](const fs::path&, const fs::path&) { return true; };
    excluded.insert(fs::weakly_canonical(pinned).string());
    const auto bundle = app.parent_path().parent_path();
    const auto report = deleter().deleteUserSelectedFiles({bundle}, {}, {}, {}, {}, {}, {}, {bundle.string()});
    // Info.plist is not excluded itself. Finding it in place shows that the bundle was not split
    // around the pinned file, as a cache finding would be.
    EXPECT_TRUE(fs::exists(app));
    EXPECT_TRUE(report.deletedItems.empty());
    ASSERT_EQ(report.skippedItems.size(), 1u);
    EXPECT_EQ(report.skippedItems[0].reason, SkippedDeletionItem::excludedByUser);
}

}  // namespace
