/*
 * Writes groups of identical files, lets a store find them as duplicates, changes some of them and
 * then confirms the cleanup, to see which copies still go to the Trash. The order is the point:
 * the scan and the choice of keepers come first, the changes next and the confirmation last, so
 * the store has to notice what happened in between. Keepers are read from the pending request,
 * which is gone after the confirmation. The results are read from the Trash folder, the deletion
 * report, the session and the rows that remain.
 */
#include "CleaningFixture.h"

#include <functional>

#include "Services/Cleaning/CleaningRules.h"
#include "Services/Deletion/FileDeleter.h"
#include "Services/Verdicts/ExcludedPathsStore.h"

namespace vantorel::testing {
namespace {

namespace fs = std::filesystem;

// 6'291'456 bytes, above the 5 MB threshold whether a megabyte is counted as 1000 or 1024
// kilobytes, so every file written with this size is large enough to be listed.
constexpr uint64_t sixMegabytes = 6 * 1024 * 1024;

// The live scan sources, the duplicate search and the real deleter over a
// fixture home with the size threshold at 5 MB: what the user confirms in
// the delete-extra-copies sheet goes through the store to the home's Trash.
class DuplicateConfirmRecheck : public CleaningTest {
protected:
    void SetUp() override {
        home.makeMacStyleHome();
        // Stored before a test makes its store, so the threshold is in place for the first scan.
        defaults->set("filter.largeFiles.size", 5);
    }

    std::unique_ptr<KestroStore> makeLiveStore() {
        auto dependencies = cleaningDependencies();
        dependencies.fileDeleter = std::make_shared<FileDeleter>(home.home());
        dependencies.cleaning.deleter = nullptr;
        dependencies.cleaning.isExcluded = ExcludedPathsStore::isExcluded;
        dependencies.cleaning.fileExists = [](const fs::path& path) {
            std::error_code error;
            return fs::exists(path, error);
        };
        return std::make_unique<KestroStore>(std::move(dependencies));
    }

    // Scans the home and opens the sheet's request with every set and its
    // suggested keeper.
    void scanAndRequest(KestroStore& store, std::size_t sets) {
        // The search for duplicates can go on after the scan has returned, so its end is awaited
        // separately. Both conditions are needed: a search that has not started is not checking
        // either, and the number of sets may be right before the search is over.
        QCoro::waitFor(store.scanLargeFiles());
        ASSERT_TRUE(waitUntil([&] {
            return !store.largeFileDuplicates().isChecking() &&
                   store.largeFileDuplicates().index().groups().size() == sets;
        }));
        store.requestDuplicateCleanup("");
        // A failed assertion leaves only this helper, and the test that called it goes on.
        ASSERT_TRUE(store.pendingDuplicateCleanup());
        ASSERT_EQ(store.pendingDuplicateCleanup()->sets.size(), sets);
    }

    // The sheet's answer: in each set, the copy at one of these places is kept.
    std::map<std::string, std::string> keeping(const KestroStore& store,
                                               const std::vector<std::string>& relatives) const {
        // Maps the id of each set to the id of the copy that stays, which is its full path. A
        // place that belongs to no set adds nothing, and two places in one set share a single
        // entry, so in both cases the count below no longer matches.
        std::map<std::string, std::string> keepers;
        for (const auto& set : store.pendingDuplicateCleanup()->sets)
            for (const auto& copy : set.copies)
                for (const auto& relative : relatives)
                    if (copy.id == home.path(relative).string()) keepers[set.id] = copy.id;
        // Has to be EXPECT: the ASSERT forms return without a value, which a function with a
        // result does not allow.
        EXPECT_EQ(keepers.size(), relatives.size());
        return keepers;
    }

    // Gives bare file names, without the folder they came from. When nothing has been trashed the
    // folder may not exist; the error code then turns the loop into an empty one, where the other
    // constructor would throw.
    std::set<std::string> trashed() const {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(home.roots().homeTrash / "files", error))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Keyed by the path below the home, such as "Downloads/Tax Return (1).pdf", so that a test can
    // write its expectation without the temporary folder. Without a report the map is empty.
    std::map<std::string, std::string> skipReasons(const KestroStore& store) const {
        std::map<std::string, std::string> reasons;
        if (store.lastDeletionReport())
            for (const auto& skip : store.lastDeletionReport()->skippedItems)
                reasons[fs::path(skip.path).lexically_relative(home.home()).string()] = skip.reason;
        return reasons;
    }
};

TEST_F(DuplicateConfirmRecheck, OnlyASetWhoseKeeperAndCopiesAreUnchangedLosesItsExtraCopies) {
    // Untouched: Music's copy is kept, the other two go.
    home.tree().writePatternedFile("Music/Mixtape.mp3", sixMegabytes, 1);
    // The last argument picks the content: equal numbers make equal files, so 1, 2 and 3 give
    // three separate sets of the same file size.
    home.tree().writePatternedFile("Downloads/Mixtape.mp3", sixMegabytes, 1);
    home.tree().writePatternedFile("Desktop/Mixtape copy.mp3", sixMegabytes, 1);
    // The keeper is deleted after the scan: its copy is now the last one.
    home.tree().writePatternedFile("Documents/Tax Return.pdf", sixMegabytes, 2);
    home.tree().writePatternedFile("Downloads/Tax Return (1).pdf", sixMegabytes, 2);
    // A copy is edited after the scan: it is no copy any more.
    home.tree().writePatternedFile("Movies/Clip.mov", sixMegabytes, 3);
    home.tree().writePatternedFile("Documents/Clip copy.mov", sixMegabytes, 3);
    auto store = makeLiveStore();
    scanAndRequest(*store, 3);

    // Chosen while the files are still as scanned. One of these keepers is deleted right
    // afterwards, so the answer given to the store is out of date on purpose.
    const auto keepers = keeping(*store, {"Music/Mixtape.mp3", "Documents/Tax Return.pdf", "Movies/Clip.mov"});

    fs::remove(home.path("Documents/Tax Return.pdf"));
    // The same length with other content, so the size alone does not show that this is no longer a
    // copy.
    home.tree().writePatternedFile("Documents/Clip copy.mov", sixMegabytes, 4);
    QCoro::waitFor(store->confirmDuplicateCleanup(keepers));

    EXPECT_EQ(trashed(), (std::set<std::string>{"Mixtape.mp3", "Mixtape copy.mp3"}));
    // Two of the copies are called Mixtape.mp3, and the Trash shows only names. This check proves
    // that the one from Downloads was moved and not the keeper.
    EXPECT_TRUE(fs::exists(home.path("Music/Mixtape.mp3")));
    EXPECT_TRUE(fs::exists(home.path("Downloads/Tax Return (1).pdf")));
    EXPECT_TRUE(fs::exists(home.path("Movies/Clip.mov")));
    EXPECT_TRUE(fs::exists(home.path("Documents/Clip copy.mov")));
    EXPECT_FALSE(store->pendingDuplicateCleanup());

    // What stayed is told where the run's other skips are, and its rows
    // stay, but for the deleted keeper: its copy is no copy of anything now.
    EXPECT_EQ(skipReasons(*store), (std::map<std::string, std::string>{
                                       {"Downloads/Tax Return (1).pdf", CleaningRules::duplicateKeeperGone},
                                       {"Documents/Clip copy.mov", CleaningRules::duplicateCopyChanged},
                                   }));
    ASSERT_TRUE(store->manualDeletionSession());
    // The two copies that were skipped; the two that were moved are not among them.
    EXPECT_EQ(store->manualDeletionSession()->failedItems().size(), 2u);
    std::set<std::string> rows;
    for (const auto& row : store->largeFiles()) rows.insert(fs::path(row.id).lexically_relative(home.home()).string());
    // Seven files were written, two were trashed and one was deleted by the test, which leaves
    // four rows.
    EXPECT_EQ(rows, (std::set<std::string>{"Music/Mixtape.mp3", "Downloads/Tax Return (1).pdf", "Movies/Clip.mov",
                                           "Documents/Clip copy.mov"}));
    const auto left =
        store->largeFileDuplicates().index().copyCount(home.path("Downloads/Tax Return (1).pdf").string());
    // No count at all is read as 1, so the file may be missing from the index or stand alone in
    // it; a count of 2 would still include the deleted keeper.
    EXPECT_LT(left.value_or(1), 2) << "no other copy is counted for the copy of a deleted keeper";
    // The whole confirmation makes one history entry, though it covered three sets.
    EXPECT_EQ(history.archive().entries.size(), 1u);
    EXPECT_FALSE(store->isDeleting());
}

// With its only set held back the run has nothing to move, yet it still has to leave a report and
// a session, or the user would see no reason why the copy stayed.
TEST_F(DuplicateConfirmRecheck, ACleanupWhoseEverySetChangedMovesNothingAndStillSaysWhy) {
    home.tree().writePatternedFile("Documents/Tax Return.pdf", sixMegabytes, 2);
    home.tree().writePatternedFile("Downloads/Tax Return (1).pdf", sixMegabytes, 2);
    auto store = makeLiveStore();
    scanAndRequest(*store, 1);

    const auto keepers = keeping(*store, {"Documents/Tax Return.pdf"});

    // The kept copy replaced by another file of its name and length.
    home.tree().writePatternedFile("Documents/Tax Return.pdf", sixMegabytes, 5);
    // The keeper still exists with its old length, so the expected reason is that it changed, not
    // that it is gone.
    QCoro::waitFor(store->confirmDuplicateCleanup(keepers));

    EXPECT_TRUE(trashed().empty());
    EXPECT_TRUE(fs::exists(home.path("Downloads/Tax Return (1).pdf")));
    EXPECT_EQ(skipReasons(*store), (std::map<std::string, std::string>{
                                       {"Downloads/Tax Return (1).pdf", CleaningRules::duplicateKeeperChanged},
                                   }));
    ASSERT_TRUE(store->manualDeletionSession());
    EXPECT_EQ(store->manualDeletionSession()->failedItems().size(), 1u);
    EXPECT_FALSE(store->isDeleting());
}

TEST_F(DuplicateConfirmRecheck, EachCopyMovesOnlyWhileItAndItsKeeperStillHoldTheScannedContent) {
    // One set per case, each of its own content, changed after the scan as
    // the case says; the keeper is the first copy.
    struct Case {
        const char* name;
        // The first is the keeper, and the others are the extra copies that may be trashed.
        std::vector<std::string> copies;
        std::function<void(const fixtures::TempHome&)> change;
        // Bare file names, while the keys of the map below are paths under the home, to match what
        // the two helpers return.
        std::set<std::string> trashed;
        std::map<std::string, std::string> skipped;
    };
    const std::vector<Case> cases{
        {"an intact set",
         {"Documents/intact/a.bin", "Downloads/intact-b.bin", "Desktop/intact-c.bin"},
         [](const auto&) {},
         {"intact-b.bin", "intact-c.bin"},
         {}},
        {"a copy rewritten after the scan",
         {"Documents/rewritten/a.bin", "Downloads/rewritten-b.bin", "Desktop/rewritten-c.bin"},
         [](const auto& h) { h.tree().writePatternedFile("Downloads/rewritten-b.bin", sixMegabytes, 90); },
         {"rewritten-c.bin"},
         {{"Downloads/rewritten-b.bin", CleaningRules::duplicateCopyChanged}}},
        {"the keeper deleted",
         {"Documents/deleted/a.bin", "Downloads/deleted-b.bin"},
         [](const auto& h) { fs::remove(h.path("Documents/deleted/a.bin")); },
         {},
         {{"Downloads/deleted-b.bin", CleaningRules::duplicateKeeperGone}}},
        {"the keeper replaced by another file of its name",
         {"Documents/replaced/a.bin", "Downloads/replaced-b.bin"},
         [](const auto& h) {
             // Removed first, so that a new file takes the path instead of the old one being
             // written over.
             fs::remove(h.path("Documents/replaced/a.bin"));
             h.tree().writePatternedFile("Documents/replaced/a.bin", sixMegabytes, 91);
         },
         {},
         {{"Downloads/replaced-b.bin", CleaningRules::duplicateKeeperChanged}}},
        {"a copy hard-linked to the keeper since the scan",
         {"Documents/linked/a.bin", "Downloads/linked-b.bin", "Desktop/linked-c.bin"},
         [](const auto& h) {
             // Afterwards both paths name one file, so the content still matches, but trashing the
             // copy would free no space. The new link also alters the keeper's own file record,
             // and the expected outcome holds back linked-c.bin as well, though nobody touched it.
             fs::remove(h.path("Downloads/linked-b.bin"));
             fs::create_hard_link(h.path("Documents/linked/a.bin"), h.path("Downloads/linked-b.bin"));
         },
         {},
         {{"Downloads/linked-b.bin", CleaningRules::duplicateKeeperChanged},
          {"Desktop/linked-c.bin", CleaningRules::duplicateKeeperChanged}}},
    };
    // Raised before each use, so the five cases get 41 to 45. The changes write 90 and 91, which
    // match no set.
    uint64_t seed = 40;
    for (const auto& c : cases) {
        ++seed;
        for (const auto& copy : c.copies) home.tree().writePatternedFile(copy, sixMegabytes, seed);
    }
    auto store = makeLiveStore();
    // The cases share one scan and one confirmation, so the test also shows that a set held back
    // does not stop the others.
    scanAndRequest(*store, cases.size());
    std::vector<std::string> keepers;
    for (const auto& c : cases) keepers.push_back(c.copies.front());
    const auto chosen = keeping(*store, keepers);

    // Runs between the choice of keepers and the confirmation, the only stretch in which the store
    // has not yet checked the files again.
    for (const auto& c : cases) c.change(home);
    QCoro::waitFor(store->confirmDuplicateCleanup(chosen));

    const auto inTrash = trashed();
    const auto reasons = skipReasons(*store);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<std::string> mine;
        std::map<std::string, std::string> myReasons;
        // Sorts the shared results back to their case by file name, which works because the extra
        // copies have distinct names. The keepers are all called a.bin, so a single one in the
        // Trash would show up in every case and fail them all.
        for (const auto& copy : c.copies) {
            const auto name = fs::path(copy).filename().string();
            if (inTrash.contains(name)) mine.insert(name);
            if (reasons.contains(copy)) myReasons[copy] = reasons.at(copy);
            // Every extra copy that stayed is still where it was.
            if (copy != c.copies.front()) {
                // A copy is either in its place or in the Trash: one that vanished from both, or
                // was left in both, fails here. The keeper is passed over, since one case deletes
                // it.
                EXPECT_EQ(fs::exists(home.path(copy)), !inTrash.contains(name)) << copy;
            }
        }
        EXPECT_EQ(mine, c.trashed);
        // Compared whole, so a reason given for a copy that was moved, or for a keeper, fails as
        // well.
        EXPECT_EQ(myReasons, c.skipped);
    }
    EXPECT_EQ(history.archive().entries.size(), 1u);
}

}  // namespace
}  // namespace vantorel::testing
