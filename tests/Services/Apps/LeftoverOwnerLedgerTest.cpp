/*
 * Checks the record of which app used which folder, both as a plain value and through the store
 * that keeps it as JSON below a temporary base folder. The store tests make real directories,
 * record them, then read back through store.current or from the file itself, because a reading
 * drops folders that are gone from the disk. Folders are kept relative to the home, as "~/...", so
 * the home is passed to each store call.
 */
#include "AppsFixture.h"
#include "Platform/AtomicFile.h"
#include "Services/Apps/LeftoverOwnerLedger.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

class LedgerTest : public AppsTest {
protected:
    fs::path folder(const std::string& relative) const { return home.makeFolder(relative); }
    LeftoverOwnerLedgerStore store{home.base() / "support/leftover-owners.json"};
    const Date earlier = Date(std::chrono::seconds(1'700'000'000));
    const Date later = Date(std::chrono::seconds(1'700'000'100));
};

TEST_F(LedgerTest, RecordingsOfOneAppInAnyCaseMergeIntoOneEntry) {
    const auto a = folder("Library/Application Support/Tool");
    const auto b = folder("Library/Logs/Tool");
    const auto c = folder("Library/Caches/Tool");
    store.record("com.example.app", "Tool", {a, b}, home.home(), earlier);
    store.record("COM.EXAMPLE.APP", "Tool Pro", {b, c}, home.home(), later);

    const auto ledger = store.current(home.home());
    ASSERT_EQ(ledger.entries.size(), 1u);
    // The entry keeps the first spelling of the identifier, while name and date come from the
    // later recording. Folder b is recorded twice but appears once, and c is appended behind a and
    // b.
    EXPECT_EQ(ledger.entries[0].bundleID, "com.example.app");
    EXPECT_EQ(ledger.entries[0].displayName, "Tool Pro");
    EXPECT_EQ(ledger.entries[0].lastSeen, later);
    EXPECT_EQ(ledger.entries[0].folders, (std::vector<std::string>{"~/Library/Application Support/Tool",
                                                                   "~/Library/Logs/Tool", "~/Library/Caches/Tool"}));
}

TEST_F(LedgerTest, FoldersOutsideTheHomeLeaveTheFileUntouched) {
    store.record("com.example.app", "Tool", {home.roots().library / "Application Support/Tool"}, home.home(), earlier);
    // With no folder left to record, the store does not even create the file.
    EXPECT_FALSE(fs::exists(store.fileURL()));
}

TEST_F(LedgerTest, AnotherVersionReadsEmptyAndIsReplacedByTheNextRecording) {
    AtomicFile::write(store.fileURL(), R"({"version": 2, "entries": []})");
    EXPECT_TRUE(store.current(home.home()).entries.empty());
    store.record("com.example.new", "New", {folder("Library/New")}, home.home(), earlier);
    const auto written = nlohmann::json::parse(*AtomicFile::read(store.fileURL()));
    // The recording starts a fresh version 1 ledger holding just the new entry.
    EXPECT_EQ(written["version"], 1);
    ASSERT_EQ(written["entries"].size(), 1u);
    EXPECT_EQ(written["entries"][0]["bundleID"], "com.example.new");
}

TEST_F(LedgerTest, VanishedFoldersArePrunedAndTheirEntryGoesWithTheLast) {
    const auto a = folder("Library/A");
    const auto b = folder("Library/B");
    store.record("com.example.app", "App", {a, b}, home.home(), earlier);
    // The ledger is not told of this removal and notices it at the next reading.
    fs::remove(a);
    EXPECT_EQ(store.current(home.home()).entries.at(0).folders, std::vector<std::string>{"~/Library/B"});
    EXPECT_EQ(LeftoverOwnerLedger::decoded(*AtomicFile::read(store.fileURL())).entries.at(0).folders.size(), 1u)
        << "the pruned ledger is written back";
    fs::remove(b);
    EXPECT_TRUE(store.current(home.home()).entries.empty());
}

TEST_F(LedgerTest, OwnersOfAFolderComeNewestFirstAndDatesLoseTheirFraction) {
    LeftoverOwnerLedger ledger;
    ledger.record("com.example.old", "Old", {"~/Library/Shared"}, earlier);
    ledger.record("com.example.new", "New", {"~/Library/Shared", ""}, later + std::chrono::milliseconds(250));
    // An empty identifier records nothing, which is why two owners are expected below and not
    // three.
    ledger.record("", "Nobody", {"~/Library/Shared"}, later);
    const auto owners = ledger.owners("~/Library/Shared");
    ASSERT_EQ(owners.size(), 2u);
    EXPECT_EQ(owners[0].bundleID, "com.example.new");
    // Entries keep the order of recording, so index 1 is the newer app. Its date was later plus
    // 250 ms, and encoding cuts the fraction.
    EXPECT_EQ(LeftoverOwnerLedger::decoded(ledger.encoded()).entries[1].lastSeen, later);
    // The home itself has no ledger form in either direction.
    EXPECT_EQ(LeftoverOwnerLedger::url("~/", home.home()), std::nullopt);
    EXPECT_EQ(LeftoverOwnerLedger::relativePath(home.home(), home.home()), std::nullopt);
}

}  // namespace
