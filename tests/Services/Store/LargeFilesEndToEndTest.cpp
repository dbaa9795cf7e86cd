#include "CleaningFixture.h"

#include "Services/Deletion/FileDeleter.h"
#include "Services/Verdicts/ExcludedPathsStore.h"

namespace vantorel::testing {
namespace {

namespace fs = std::filesystem;

// The live scan sources and the real deleter over a fixture home with the
// size threshold at 5 MB: an old movie, a model-sized disk image inside a
// project's build folder, and a file whose content is only in the cloud.
class LargeFilesEndToEnd : public CleaningTest {
protected:
    void SetUp() override {
        home.makeMacStyleHome();
        defaults->set("filter.largeFiles.size", 5);
        constexpr uint64_t sixMegabytes = 6 * 1024 * 1024;
        home.tree().writeSparseFile("Movies/Holiday.mov", sixMegabytes, sixMegabytes);
        home.tree().writeSparseFile("Documents/App/build/image.dmg", sixMegabytes, sixMegabytes);
        home.tree().writeSparseFile("Documents/Offloaded.mov", sixMegabytes);
        home.tree().markCloudItem("Documents/Offloaded.mov",
                                  {.uploaded = false, .status = "", .systemRemovable = false});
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
};

TEST_F(LargeFilesEndToEnd, AScanListsTheHomesLargeFilesAndTheDeleterTrashesOne) {
    auto store = makeLiveStore();
    QCoro::waitFor(store->scanLargeFiles());
    ASSERT_EQ(store->largeFiles().size(), 1u);
    const auto movie = store->largeFiles().front();
    EXPECT_EQ(movie.id, home.path("Movies/Holiday.mov").string());
    EXPECT_EQ(movie.category, LargeFileCategory::video);
    ASSERT_TRUE(store->largeFileScanSummary());
    const auto& summary = *store->largeFileScanSummary();
    EXPECT_EQ(summary.minBytes, 5 * 1024 * 1024);
    EXPECT_EQ(summary.checkedRoots.size(), 6u);
    EXPECT_EQ(summary.cloudOnlyCount(), 1);
    EXPECT_EQ(summary.cloudOnly.front().provider.kind, LargeFileScanSummary::CloudProvider::Kind::iCloudDrive);

    store->largeFileSelection().setIds({movie.id});
    QCoro::waitFor(store->confirmLargeFileDeletion());
    EXPECT_FALSE(fs::exists(home.path("Movies/Holiday.mov")));
    EXPECT_TRUE(fs::exists(home.roots().homeTrash / "files/Holiday.mov"));
    EXPECT_TRUE(store->largeFiles().empty());
}

}  // namespace
}  // namespace vantorel::testing
