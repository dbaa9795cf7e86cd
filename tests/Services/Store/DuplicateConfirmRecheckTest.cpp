#include "CleaningFixture.h"

#include "Services/Cleaning/CleaningRules.h"
#include "Services/Deletion/FileDeleter.h"
#include "Services/Verdicts/ExcludedPathsStore.h"

namespace vantorel::testing {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t sixMegabytes = 6 * 1024 * 1024;

// The live scan sources, the duplicate search and the real deleter over a
// fixture home with the size threshold at 5 MB: what the user confirms in
// the delete-extra-copies sheet goes through the store to the home's Trash.
class DuplicateConfirmRecheck : public CleaningTest {
protected:
    void SetUp() override {
        home.makeMacStyleHome();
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
        QCoro::waitFor(store.scanLargeFiles());
        ASSERT_TRUE(waitUntil([&] {
            return !store.largeFileDuplicates().isChecking() &&
                   store.largeFileDuplicates().index().groups().size() == sets;
        }));
        store.requestDuplicateCleanup("");
        ASSERT_TRUE(store.pendingDuplicateCleanup());
        ASSERT_EQ(store.pendingDuplicateCleanup()->sets.size(), sets);
    }

    // The sheet's answer: in each set, the copy at one of these places is kept.
    std::map<std::string, std::string> keeping(const KestroStore& store,
                                               const std::vector<std::string>& relatives) const {
        std::map<std::string, std::string> keepers;
        for (const auto& set : store.pendingDuplicateCleanup()->sets)
            for (const auto& copy : set.copies)
                for (const auto& relative : relatives)
                    if (copy.id == home.path(relative).string()) keepers[set.id] = copy.id;
        EXPECT_EQ(keepers.size(), relatives.size());
        return keepers;
    }

    std::set<std::string> trashed() const {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(home.roots().homeTrash / "files", error))
            names.insert(entry.path().filename().string());
        return names;
    }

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

    const auto keepers = keeping(*store, {"Music/Mixtape.mp3", "Documents/Tax Return.pdf", "Movies/Clip.mov"});

    fs::remove(home.path("Documents/Tax Return.pdf"));
    home.tree().writePatternedFile("Documents/Clip copy.mov", sixMegabytes, 4);
    QCoro::waitFor(store->confirmDuplicateCleanup(keepers));

    EXPECT_EQ(trashed(), (std::set<std::string>{"Mixtape.mp3", "Mixtape copy.mp3"}));
    EXPECT_TRUE(fs::exists(home.path("Music/Mixtape.mp3")));
    EXPECT_TRUE(fs::exists(home.path("Downloads/Tax Return (1).pdf")));
    EXPECT_TRUE(fs::exists(home.path("Movies/Clip.mov")));
    EXPECT_TRUE(fs::exists(home.path("Documents/Clip copy.mov")));
    EXPECT_FALSE(store->pendingDuplicateCleanup());

    // What stayed is told where the run's other skips are, and its rows stay.
    EXPECT_EQ(skipReasons(*store), (std::map<std::string, std::string>{
                                       {"Downloads/Tax Return (1).pdf", CleaningRules::duplicateKeeperGone},
                                       {"Documents/Clip copy.mov", CleaningRules::duplicateCopyChanged},
                                   }));
    ASSERT_TRUE(store->manualDeletionSession());
    EXPECT_EQ(store->manualDeletionSession()->failedItems().size(), 2u);
    std::set<std::string> rows;
    for (const auto& row : store->largeFiles()) rows.insert(fs::path(row.id).lexically_relative(home.home()).string());
    EXPECT_EQ(rows,
              (std::set<std::string>{"Music/Mixtape.mp3", "Documents/Tax Return.pdf", "Downloads/Tax Return (1).pdf",
                                     "Movies/Clip.mov", "Documents/Clip copy.mov"}));
    EXPECT_EQ(history.archive().entries.size(), 1u);
    EXPECT_FALSE(store->isDeleting());
}

TEST_F(DuplicateConfirmRecheck, ACleanupWhoseEverySetChangedMovesNothingAndStillSaysWhy) {
    home.tree().writePatternedFile("Documents/Tax Return.pdf", sixMegabytes, 2);
    home.tree().writePatternedFile("Downloads/Tax Return (1).pdf", sixMegabytes, 2);
    auto store = makeLiveStore();
    scanAndRequest(*store, 1);

    const auto keepers = keeping(*store, {"Documents/Tax Return.pdf"});

    // The kept copy replaced by another file of its name and length.
    home.tree().writePatternedFile("Documents/Tax Return.pdf", sixMegabytes, 5);
    QCoro::waitFor(store->confirmDuplicateCleanup(keepers));

    EXPECT_TRUE(trashed().empty());
    EXPECT_TRUE(fs::exists(home.path("Downloads/Tax Return (1).pdf")));
    EXPECT_EQ(skipReasons(*store), (std::map<std::string, std::string>{
                                       {"Downloads/Tax Return (1).pdf", CleaningRules::duplicateKeeperGone},
                                   }));
    ASSERT_TRUE(store->manualDeletionSession());
    EXPECT_EQ(store->manualDeletionSession()->failedItems().size(), 1u);
    EXPECT_FALSE(store->isDeleting());
}

}  // namespace
}  // namespace vantorel::testing
