/*
 * Runs LastScanStore against a real file in a temporary home and checks what saving, forgetting
 * and loading do to it. Saves and forgets may still be pending when the call returns, so a test
 * calls flush or load before it looks at the file. The fixture builds stores, rows and snapshots;
 * several stores may be opened on the same path, which lets one write the file and another be
 * tested against it. A store can also be given its own writer, to count writes or make them fail.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "Platform/AtomicFile.h"
#include "Services/LastScan/LastScanStore.h"
#include "support/TempHome.h"

using namespace vantorel;

namespace {

class LastScanStoreTest : public ::testing::Test {
protected:
    // An empty writer leaves the store to write the file by its own means. The build is a
    // parameter because the store compares it with the one in the file.
    std::unique_ptr<LastScanStore> makeStore(std::string build = "build-2", LastScanStore::Writer writer = {}) {
        return std::make_unique<LastScanStore>(file, std::move(build), home.home(), std::move(writer));
    }

    // A missing file gives a marker text instead of an empty optional, so a comparison fails with
    // a readable message.
    std::string contents() const { return AtomicFile::read(file).value_or("<missing>"); }

    static SavedSafety safety() { return {SafetyLevel::safe, "Safe", "Why", "", std::nullopt}; }

    // Builds one location for each path. The text form is the path exactly as given, so a trailing
    // slash stays in it, which the forget test relies on.
    SavedCacheItem cacheRow(const std::vector<std::filesystem::path>& paths) const {
        SavedCacheItem item;
        item.definitionKey = "key";
        for (const auto& path : paths) item.locations.push_back({path, path.string(), 1, 0, path.filename()});
        item.appName = "App";
        item.safety = safety();
        item.reinstallSafety = "notApplicable";
        item.gitStatus = "unknown";
        return item;
    }

    SavedDevTool toolRow(const std::vector<std::filesystem::path>& paths) const {
        SavedDevTool tool;
        tool.definitionKey = "npm";
        tool.toolName = "npm";
        tool.paths = paths;
        // The two lists run in parallel: entry i of the second is the text of entry i of the
        // first.
        for (const auto& path : paths) tool.standardizedPaths.push_back(path.string());
        tool.safety = safety();
        tool.reinstallSafety = "notApplicable";
        return tool;
    }

    // The section is present with no rows, which saves as a scan that found nothing. A snapshot
    // without the section would remove it from the file instead.
    static LastScanSnapshot emptyTools(double savedAt) {
        LastScanSnapshot snapshot;
        snapshot.devTools = SavedSection<SavedDevTool>{savedAt, {}};
        return snapshot;
    }

    LastScanSnapshot withCaches(double savedAt, std::vector<SavedCacheItem> rows) const {
        LastScanSnapshot snapshot;
        snapshot.appCaches = SavedSection<SavedCacheItem>{savedAt, std::move(rows)};
        return snapshot;
    }

    // A file of another build, as an update leaves it.
    void writeOtherBuildsFile() const {
        LastScanSnapshot old;
        old.appBuild = "build-1";
        old.appCaches = SavedSection<SavedCacheItem>{1, {cacheRow({home.path("Library/Caches/old")})}};
        ASSERT_TRUE(AtomicFile::write(file, *encodeLastScan(old)));
    }

    fixtures::TempHome home;
    // Uses home, so it must stay declared after it: members are initialised in the order of their
    // declaration.
    std::filesystem::path file = home.base() / "Support" / "last-scan.json";
};

}  // namespace

TEST_F(LastScanStoreTest, SavesMergeSectionBySectionAndKeepEarlierDates) {
    auto store = makeStore();
    // The snapshot has a cache section, but the set of sections to save is empty, so nothing is to
    // be written. Forgetting no paths must not create a file either.
    store->save({}, withCaches(1, {}));
    store->forget({});
    store->flush();
    EXPECT_FALSE(std::filesystem::exists(file));

    const auto cache = cacheRow({home.path("Library/Caches/com.example")});
    // The snapshot carries no build of its own; the "build-2" found after loading was put there by
    // the store.
    store->save({LastScanSection::appCaches}, withCaches(100, {cache}));
    LastScanSnapshot tools;
    tools.devTools = SavedSection<SavedDevTool>{200, {toolRow({home.path(".npm")})}};
    tools.appCaches = SavedSection<SavedCacheItem>{999, {}};  // not named: ignored
    store->save({LastScanSection::devTools}, tools);

    const auto loaded = store->load();  // waits for both saves
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->version, 1);
    EXPECT_EQ(loaded->appBuild, "build-2");
    ASSERT_TRUE(loaded->appCaches && loaded->devTools);
    // Had the second save taken every section it was handed, the date here would be 999 and the
    // row would be gone.
    EXPECT_EQ(loaded->appCaches->savedAt, 100);
    EXPECT_EQ(loaded->appCaches->rows, std::vector<SavedCacheItem>{cache});
    EXPECT_EQ(loaded->devTools->savedAt, 200);
    EXPECT_FALSE(loaded->apps);

    // Saving a section the snapshot lacks removes it from the file.
    store->save({LastScanSection::devTools}, LastScanSnapshot{});
    EXPECT_FALSE(store->load()->devTools);
}

TEST_F(LastScanStoreTest, AnotherBuildsFileIsDeletedByLoadLeftByForgetAndReplacedBySave) {
    writeOtherBuildsFile();
    const auto before = contents();
    auto store = makeStore();
    // The path is one the old file really holds, so the file stays unchanged because of its build
    // and not for want of a match.
    store->forget({home.path("Library/Caches/old").string()});
    store->flush();
    EXPECT_EQ(contents(), before);

    EXPECT_FALSE(store->load());
    EXPECT_FALSE(std::filesystem::exists(file));

    // The load above removed the file, so it is written again. This time a save comes first and
    // must not merge: the old build's cache rows have to be gone.
    writeOtherBuildsFile();
    store->save({LastScanSection::devTools}, emptyTools(5));
    const auto loaded = store->load();
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->appCaches);
    EXPECT_TRUE(loaded->devTools);
}

TEST_F(LastScanStoreTest, ForgetMatchesExactPathsOnly) {
    const auto folder = home.path("Library/Caches/com.example");
    const auto other = home.path("Library/Caches/other");
    // Three near misses around one folder: the folder itself with a trailing slash beside another
    // location, something inside it, and a different path with the same last name. Only the first
    // is to be forgotten.
    auto snapshot = withCaches(1, {cacheRow({std::filesystem::path(folder.string() + "/"), other}),
                                   cacheRow({folder / "inside"}), cacheRow({home.path("link/com.example")})});
    SavedProjectGroup project{"web", home.path("web"), {}, {}};
    project.artifacts.push_back({"node_modules", home.path("web/node_modules"), home.path("web"), 1, 0, safety(),
                                 "reinstallable", "clean", std::nullopt});
    snapshot.projects = SavedSection<SavedProjectGroup>{2, {project}};
    auto store = makeStore();
    store->save({LastScanSection::appCaches, LastScanSection::projects}, snapshot);

    store->forget({folder.string(), home.path("web/node_modules").string()});
    const auto loaded = store->load();
    ASSERT_TRUE(loaded);
    const auto& rows = loaded->appCaches->rows;
    // All three rows remain, since the first loses one of its two locations and still has the
    // other. A row goes only when nothing is left in it, as happens to the project below.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].locations.size(), 1u);  // the folder went, with or without its slash
    EXPECT_EQ(rows[0].locations[0].path, other);
    EXPECT_EQ(rows[1].locations[0].path, folder / "inside");
    ASSERT_TRUE(loaded->projects);
    EXPECT_TRUE(loaded->projects->rows.empty());  // its only artefact went
    // Forgetting is not a new scan, so the section keeps its date even when it has become empty.
    EXPECT_EQ(loaded->projects->savedAt, 2);

    // A forget that matches nothing leaves the file as it was.
    int writes = 0;
    auto counting = makeStore("build-2", [&](const std::filesystem::path& path, std::string_view data) {
        ++writes;
        return AtomicFile::write(path, data);
    });
    counting->forget({home.path("nothing").string()});
    counting->flush();
    EXPECT_EQ(writes, 0);
}

TEST_F(LastScanStoreTest, RowsInOrLinkedIntoProtectedPlacesAreNeverWritten) {
    home.makeFolder("Documents/Project");
    // The link lies in an ordinary cache folder but leads into Documents. Judged by its own path
    // it would pass, so the test needs the target to be followed.
    const auto link = home.makeSymlink("Library/Caches/linked", home.path("Documents/Project"));
    const auto open = home.path("Library/Caches/open");
    const auto protectedFolder = home.path("Library/Containers/com.example/Data");
    // Of these cache rows the first keeps only its open location, and the other two lose their
    // single location and disappear.
    auto snapshot = withCaches(1, {cacheRow({open, protectedFolder}), cacheRow({protectedFolder}), cacheRow({link})});
    // Tools are treated more strictly than caches: one protected path drops the whole row. If it
    // were merely trimmed, two tool rows would be left instead of one.
    snapshot.devTools = SavedSection<SavedDevTool>{1, {toolRow({open, protectedFolder}), toolRow({open})}};
    SavedProjectGroup project{"p", home.path("Desktop/p"), {}, {}};
    // The artifact itself is in an open place. The project folder on the Desktop is enough to keep
    // the group out.
    project.artifacts.push_back({"node_modules", open, home.path("Desktop/p"), 1, 0, safety(), "", "", {}});
    snapshot.projects = SavedSection<SavedProjectGroup>{1, {project}};

    auto store = makeStore();
    store->save({LastScanSection::appCaches, LastScanSection::devTools, LastScanSection::projects}, snapshot);
    const auto loaded = store->load();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->appCaches->rows.size(), 1u);
    EXPECT_EQ(loaded->appCaches->rows[0].locations.size(), 1u);
    EXPECT_EQ(loaded->appCaches->rows[0].locations[0].path, open);
    ASSERT_EQ(loaded->devTools->rows.size(), 1u);
    EXPECT_EQ(loaded->devTools->rows[0].paths, std::vector<std::filesystem::path>{open});
    EXPECT_TRUE(loaded->projects->rows.empty());
}

TEST_F(LastScanStoreTest, AnUnreadableFileIsKeptAsideBeforeASaveReplacesIt) {
    // Version and build are right, so the file counts as this build's own, but its row has none of
    // the members a cache row needs and decoding fails.
    const std::string damaged = R"({"version":1,"appBuild":"build-2","appCaches":{"savedAt":1,"rows":[{"x":1}]}})";
    ASSERT_TRUE(AtomicFile::write(file, damaged));
    auto store = makeStore();
    EXPECT_FALSE(store->load());
    // Neither load nor forget may touch a file they cannot read; only a save, which needs the
    // place, moves it away.
    store->forget({"/anything"});
    store->flush();
    EXPECT_EQ(contents(), damaged);

    store->save({LastScanSection::devTools}, emptyTools(1));
    store->flush();
    std::vector<std::filesystem::path> aside;
    // The end of the kept file's name varies, so it is found by its beginning. Exactly one is
    // expected, holding the damaged bytes unchanged.
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with("last-scan.json.unreadable-")) aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(AtomicFile::read(aside[0]), damaged);
    ASSERT_TRUE(store->load());
    EXPECT_TRUE(store->load()->devTools);
}

TEST_F(LastScanStoreTest, AFailedWriteLeavesTheOldFile) {
    auto store = makeStore();
    store->save({LastScanSection::appCaches}, withCaches(1, {cacheRow({home.path("Library/Caches/a")})}));
    // The good file must be complete before it is read for comparison and before a second store
    // works on the same path.
    store->flush();
    const auto before = contents();

    // The writer reports failure without touching the file. The save would have emptied the
    // section and changed its date to 2, so unchanged contents show that the store neither wrote
    // by another way nor removed the old file first.
    auto failing = makeStore("build-2", [](const std::filesystem::path&, std::string_view) { return false; });
    failing->save({LastScanSection::appCaches}, withCaches(2, {}));
    failing->flush();
    EXPECT_EQ(contents(), before);
}

TEST_F(LastScanStoreTest, TheDefaultStoreIsAbsentUnderATestHost) {
    // The environment is passed in as pairs, so the test does not depend on how it is run itself.
    // With this key there is no store; with no entries there is one.
    EXPECT_EQ(LastScanStore::makeDefault({{"XCTestSessionIdentifier", ""}}), nullptr);
    const auto live = LastScanStore::makeDefault({});
    ASSERT_NE(live, nullptr);
    // The live store is asked only for its file name and build. Nothing is saved, loaded or
    // forgotten through it here, since its file is not in the temporary home.
    EXPECT_EQ(live->fileURL().filename(), "last-scan.json");
    EXPECT_EQ(live->appBuild(), LastScanSnapshot::currentAppBuild());
}
