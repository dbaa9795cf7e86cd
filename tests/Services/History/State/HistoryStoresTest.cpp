/*
 * Exercises the two stores that sit on top of the history and ledger code. The history store loads
 * one JSON file, keeps its entries newest first and rewrites the file on each append, setting
 * aside a copy of content it could not reproduce. The ledger store writes in the background and
 * reconciles old history through coroutine tasks, so its tests wait for a task or for
 * waitUntilWritten before they look at the disk. Both fixtures work in a temporary home.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fmt/format.h>
#include <thread>

#include <qcoro/qcorotask.h>

#include "Platform/AtomicFile.h"
#include "Utilities/Uuid.h"
#include "Services/History/State/CleanupHistoryStore.h"
#include "Services/History/State/CleanupLedgerStore.h"
#include "../ReportBuilder.h"
#include "support/ManualClock.h"
#include "support/TempHome.h"

namespace vantorel {
namespace {

using namespace std::chrono_literals;

// Counts the emissions of one signal.
struct SignalCount {
    int count = 0;
    template <typename Object, typename Signal>
    SignalCount(Object* object, Signal signal) {
        // The connection holds the address of this counter, so the counter must not be copied or
        // moved, and has to live as long as the object may still emit.
        QObject::connect(object, signal, [this] { ++count; });
    }
};

// The number is padded to twelve digits to keep the UUID form: 7 ends in 000000000007.
std::string uuidNumber(int i) {
    return fmt::format("AAAAAAAA-0000-4000-8000-{:012d}", i);
}

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
    // Directory order is unspecified. After sorting, cleanup_history.json comes before the longer
    // names that begin with it, so tests can rely on index 0 being the history and index 1 the
    // copy set aside.
    std::sort(files.begin(), files.end());
    return files;
}

// The order of declaration matters here too: file is built from folder, and folder from home.
struct HistoryStoreTest : ::testing::Test {
    fixtures::TempHome home;
    std::filesystem::path folder = home.makeFolder("support");
    std::filesystem::path file = folder / "cleanup_history.json";

    // Gives nothing both when the file is missing and when its text does not decode.
    std::optional<CleanupHistoryFile> onDisk() {
        const auto text = AtomicFile::read(file);
        return text ? CleanupHistory::decode(*text) : std::nullopt;
    }
};

TEST_F(HistoryStoreTest, AppendsNewestFirstAndKeepsAHundredOnDisk) {
    const auto report = fixtures::ReportBuilder().deleted("/Users/tester/Library/Caches/x", 5).build();
    CleanupHistoryFile hundred;
    // Each append goes to the front, so entry 99 ends up first and entry 0 last. The next append
    // pushes out entry 0, which makes entry 1 the oldest.
    for (int i = 0; i < 100; ++i)
        hundred.append(CleanupHistory::entry(uuidNumber(i), CleanupTrigger::manual, report), 100);
    home.writeFile(file.string(), CleanupHistory::encode(hundred));

    CleanupHistoryStore store(file);
    EXPECT_EQ(store.entryCount(), 100);
    SignalCount changed(&store, &CleanupHistoryStore::archiveChanged);
    store.append(uuidNumber(100), CleanupTrigger::manual, report);
    // One append gives one signal, even though it both adds an entry and drops one.
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(store.entryCount(), 100);
    EXPECT_EQ(store.archive().entries.front().id, uuidNumber(100));
    EXPECT_EQ(store.archive().entries.back().id, uuidNumber(1));

    const auto written = onDisk();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->entries.size(), 100u);
    EXPECT_EQ(written->entries.front().id, uuidNumber(100));
    // Only the history itself lies in the folder: no temporary file is left behind.
    EXPECT_EQ(filesIn(folder), std::vector<std::filesystem::path>{file});

    CleanupHistoryStore reopened(file);
    EXPECT_EQ(reopened.archive(), *written);
}

TEST_F(HistoryStoreTest, UnreadableHistoryIsKeptAsideBeforeTheFirstWrite) {
    const std::string damaged = "{\"entries\": [{\"id\": \"truncated";
    home.writeFile(file.string(), damaged);
    CleanupHistoryStore store(file);
    EXPECT_EQ(store.entryCount(), 0);

    const auto report = fixtures::ReportBuilder().deleted("/x", 1).build();
    // The damaged text is set aside once, at the first append. The second append finds a file this
    // store wrote itself, so the folder still holds two files.
    store.append(uuidNumber(1), CleanupTrigger::manual, report);
    store.append(uuidNumber(2), CleanupTrigger::manual, report);

    const auto files = filesIn(folder);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], file);
    EXPECT_TRUE(files[1].filename().string().starts_with("cleanup_history.json.unreadable-")) << files[1];
    // The copy must match byte for byte, as it is all that remains of the old history once the
    // main file is rewritten.
    EXPECT_EQ(AtomicFile::read(files[1]), damaged);
    ASSERT_TRUE(onDisk());
    EXPECT_EQ(onDisk()->entries.size(), 2u);
}

// Whatever one change would lose of a stored history is kept aside first,
// byte for byte.
TEST_F(HistoryStoreTest, AHistoryTheRewriteWouldChangeIsKeptAsideFirst) {
    const auto report = fixtures::ReportBuilder().deleted("/x", 1).build();
    CleanupHistoryFile one;
    one.append(CleanupHistory::entry(uuidNumber(1), CleanupTrigger::manual, report), 100);
    const std::string good = CleanupHistory::encode(one);
    // Replaces the first match in the encoded text. If the encoder's spacing changed and the text
    // were not found, replace would throw std::out_of_range, so a case cannot silently test an
    // unchanged file.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        auto text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"a trigger of a newer version", replaced("\"manual\"", "\"automatic\"")},
        {"a wrong-typed field", replaced("\"sizeBytes\": 1", "\"sizeBytes\": \"1\"")},
        {"a field this version does not know", replaced("\"trigger\"", "\"note\": \"from later\",\n      \"trigger\"")},
        {"a kind this version does not know",
         replaced("\"trigger\"", "\"kind\": \"somethingNew\",\n      \"trigger\"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the folder keeps the copy from one case out of the file count of the next.
        std::filesystem::remove_all(folder);
        home.writeFile(file.string(), c.text);
        CleanupHistoryStore store(file);
        store.append(uuidNumber(2), CleanupTrigger::manual, report);

        const auto files = filesIn(folder);
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(AtomicFile::read(files[1]), c.text);
        ASSERT_TRUE(onDisk());
        EXPECT_EQ(onDisk()->entries.front().id, uuidNumber(2));
    }
    // A file this version wrote itself is rewritten in place.
    std::filesystem::remove_all(folder);
    home.writeFile(file.string(), good);
    CleanupHistoryStore store(file);
    store.append(uuidNumber(2), CleanupTrigger::manual, report);
    EXPECT_EQ(filesIn(folder), std::vector<std::filesystem::path>{file});
    EXPECT_EQ(onDisk()->entries.size(), 2u);
}

TEST_F(HistoryStoreTest, MissingHistoryStartsEmptyWithoutKeepingAnythingAside) {
    CleanupHistoryStore store(file);
    // The report deleted nothing, yet the history still gets an entry. The ledger, by contrast,
    // leaves such cleanups out.
    store.append(uuidNumber(1), CleanupTrigger::scheduled, fixtures::ReportBuilder().build());
    EXPECT_EQ(filesIn(folder), std::vector<std::filesystem::path>{file});
    EXPECT_EQ(onDisk()->entries.at(0).trigger, CleanupTrigger::scheduled);
}

TEST_F(HistoryStoreTest, ModelAndCloudRemovalsGetFreshIdentifiersAndDates) {
    auto clock = std::make_shared<fixtures::ManualClock>(*parseIsoDate("2026-05-05T10:00:00Z"));
    // The clock is shared by the whole process, so it is put back with setShared(nullptr) before
    // the checks; otherwise later tests would run on the fixed time.
    Clock::setShared(clock);
    CleanupHistoryStore store(file);
    const AppleIntelligenceModelSet writing{"writing", "writing", "Writing Tools", {}};
    store.appendAppleIntelligenceRemoval(
        {writing}, {{{writing, 1, 0, 42, AppleIntelligenceFolderState::holdsFiles}}, {}}, std::nullopt);
    // Shaped as the download remover's report.
    struct Removed {
        std::string path;
        std::int64_t bytesFreed;
    };
    struct Skipped {
        std::string path;
        std::string reasonKey;
    };
    // The report is of a local, unnamed type, which the store can accept only through a template.
    // The member names used here therefore have to match those the store reads.
    struct {
        std::string id;
        Date date;
        std::vector<Removed> removed;
        std::vector<Skipped> skipped;
    } report{uuidNumber(9), *parseIsoDate("2026-05-01T00:00:00Z"), {{"/f", 3}}, {{"/g", "In use"}}};
    store.appendICloudDownloadRemoval(report);
    Clock::setShared(nullptr);

    const auto& entries = store.archive().entries;
    ASSERT_EQ(entries.size(), 2u);
    // The model removal is dated by the shared clock, while the download removal keeps the date of
    // its report. That puts 1 May ahead of 5 May: entries are ordered by when they were appended,
    // not by their dates.
    EXPECT_EQ(entries[1].date, clock->now());
    EXPECT_EQ(entries[1].kind, CleanupHistoryKind::appleIntelligenceModels);
    EXPECT_EQ(entries[0].date, report.date);
    EXPECT_EQ(entries[0].kind, CleanupHistoryKind::iCloudDownloadsRemoved);
    EXPECT_EQ(entries[0].skippedItems, (std::vector<CleanupHistorySkippedItem>{{"/g", "In use", true}}));
    // The entry gets a new identifier of its own instead of taking over the one in the report.
    EXPECT_NE(entries[0].id, report.id);
    EXPECT_TRUE(isUuidString(entries[0].id));
    EXPECT_NE(entries[0].id, entries[1].id);
    EXPECT_EQ(onDisk()->entries, entries);
}

TEST_F(HistoryStoreTest, FailedWriteKeepsTheChangeInMemory) {
    // The parent of this path is an ordinary file, so nothing can be created below it and the
    // write is bound to fail.
    const auto blocked = home.writeFile("support/not-a-folder", "x") / "cleanup_history.json";
    CleanupHistoryStore store(blocked);
    store.append(uuidNumber(1), CleanupTrigger::manual, fixtures::ReportBuilder().deleted("/x", 1).build());
    // The entry stays available for this run although it could not be stored.
    EXPECT_EQ(store.entryCount(), 1);
    EXPECT_FALSE(std::filesystem::exists(blocked));
}

struct LedgerStoreTest : ::testing::Test {
    fixtures::TempHome home;
    std::filesystem::path directory = home.path("support/ledger");
    // Atomic because the ledger store may call the resolver away from the main thread while the
    // test reads the count.
    std::atomic<int> resolutions = 0;

    // The year is fixed at 2026, so lines needs to read just one file whatever the local time zone
    // is. With the real calendar, midnight UTC on 1 January would fall into 2025 west of
    // Greenwich. The delay slows down each lookup so that a test can act while a reconciliation is
    // still running.
    CleanupLedger::Environment environment(std::chrono::milliseconds resolveDelay = 0ms) {
        return {directory, home.homePath(), [](Date) { return 2026; },
                [this, resolveDelay](const std::string&) -> std::optional<std::string> {
                    ++resolutions;
                    std::this_thread::sleep_for(resolveDelay);
                    return std::nullopt;
                },
                nullptr};
    }

    // Counts down so that the newest entry comes first, as in the real history. Each entry has its
    // own app identifier and so costs one lookup. The number is also the day in January, which
    // limits it to 31.
    CleanupLedgerLegacyRecord legacy(int entries) {
        CleanupLedgerLegacyRecord record;
        for (int i = entries; i >= 1; --i) {
            const auto date = fmt::format("2026-01-{:02d}T00:00:00Z", i);
            const auto report = fixtures::ReportBuilder(date.c_str())
                                    .deleted(home.path(fmt::format("Library/Caches/com.example.app{}", i)).string(), 10)
                                    .build();
            record.history.push_back(CleanupHistory::entry(uuidNumber(i), CleanupTrigger::manual, report));
        }
        record.appVersion = "2.0";
        record.now = *parseIsoDate("2026-02-01T00:00:00Z");
        return record;
    }

    std::vector<CleanupLedgerSession> lines() {
        return CleanupLedger::sessionsIn(AtomicFile::read(directory / "2026.jsonl").value_or(""));
    }
};

TEST_F(LedgerStoreTest, FirstLaunchImportsThreeEntriesAndTheSecondNone) {
    {
        // The inner scope destroys this store before the next is created, as happens between two
        // launches of the app.
        CleanupLedgerStore store(environment());
        QCoro::waitFor(store.reconcile(legacy(3)));
        EXPECT_FALSE(store.isReconciling());
    }
    EXPECT_TRUE(std::filesystem::exists(directory / "baseline.json"));
    auto imported = lines();
    ASSERT_EQ(imported.size(), 3u);
    // The history was passed newest first, but the lines are written oldest first.
    EXPECT_EQ(imported[0].id, uuidNumber(1));
    EXPECT_EQ(imported[2].id, uuidNumber(3));
    EXPECT_EQ(imported[0].items.at(0).path, "~/Library/Caches/com.example.app1");
    EXPECT_TRUE(imported[0].importedFromHistory);

    // The new store remembers nothing of the first import. It has to recognise the three entries
    // from the identifiers in the year file.
    CleanupLedgerStore secondLaunch(environment());
    QCoro::waitFor(secondLaunch.reconcile(legacy(3)));
    EXPECT_EQ(lines().size(), 3u);
}

TEST_F(LedgerStoreTest, ReconciliationsRunOneAfterAnother) {
    CleanupLedgerStore store(environment(30ms));
    SignalCount reconciling(&store, &CleanupLedgerStore::reconcilingChanged);
    auto first = store.reconcile(legacy(3));
    // Started while the first is still under way. If both read the ledger at the same time,
    // neither would see the other's lines and six would be written instead of three.
    auto second = store.reconcile(legacy(3));
    EXPECT_TRUE(store.isReconciling());
    // Waiting for the second task first shows that it does not depend on the caller finishing the
    // first one.
    QCoro::waitFor(std::move(second));
    QCoro::waitFor(std::move(first));
    EXPECT_FALSE(store.isReconciling());
    EXPECT_EQ(lines().size(), 3u);
    // The second found every identifier and resolved nothing.
    EXPECT_EQ(resolutions.load(), 3);
    // Two signals for each of the two reconciliations.
    EXPECT_EQ(reconciling.count, 4);
}

TEST_F(LedgerStoreTest, RecordsCleanupsAsTheyFinish) {
    CleanupLedgerStore store(environment());
    store.record(fixtures::ReportBuilder().failed("/x", 1, CleanFailureReason::inUse).build(), uuidNumber(1),
                 CleanupTrigger::manual, CleanupSource::retry);
    // Without this wait the check below could pass merely because a background write had not
    // happened yet.
    store.waitUntilWritten();
    EXPECT_FALSE(std::filesystem::exists(directory));
    store.record(fixtures::ReportBuilder().deleted(home.path("Applications/Foo.app").string(), 7).build(),
                 uuidNumber(2), CleanupTrigger::manual, CleanupSource::uninstall);
    store.waitUntilWritten();
    const auto recorded = lines();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].source, CleanupSource::uninstall);
    EXPECT_EQ(recorded[0].items.at(0).path, "~/Applications/Foo.app");
    EXPECT_EQ(recorded[0].items.at(0).label, "Foo");
}

// The year's first line is written away from the main thread; the
// reconciliation that follows at once still reads it and imports nothing
// twice, and the baseline is not written over a ledger that has lines.
TEST_F(LedgerStoreTest, AReconciliationRightAfterARecordReadsTheRecordedLine) {
    CleanupLedgerStore store(environment());
    auto record = legacy(2);
    // Refers into record, whose history starts with entry 2. Using its identifier makes the
    // recorded cleanup and the history entry the same cleanup to the ledger.
    const auto& newest = record.history.front();
    store.record(fixtures::ReportBuilder("2026-01-02T00:00:00Z")
                     .deleted(home.path("Library/Caches/com.example.app2").string(), 10)
                     .build(),
                 newest.id, CleanupTrigger::manual, CleanupSource::clean);
    QCoro::waitFor(store.reconcile(record));
    store.waitUntilWritten();
    const auto recorded = lines();
    ASSERT_EQ(recorded.size(), 2u);
    // Entry 2 was recorded first and entry 1 imported after it, so the file follows the order of
    // writing, not of dates. The recorded line keeps its own flag and is not replaced by an
    // imported version.
    EXPECT_EQ(recorded[0].id, uuidNumber(2));
    EXPECT_FALSE(recorded[0].importedFromHistory);
    EXPECT_EQ(recorded[1].id, uuidNumber(1));
    EXPECT_TRUE(recorded[1].importedFromHistory);
    EXPECT_FALSE(std::filesystem::exists(directory / "baseline.json"));
}

TEST_F(LedgerStoreTest, StoreGoneBeforeReadingEndsDropsTheSessions) {
    // The 30 ms per lookup keep the import busy long enough for the store to be destroyed in the
    // middle of it.
    auto store = std::make_unique<CleanupLedgerStore>(environment(30ms));
    auto task = store->reconcile(legacy(2));
    store.reset();
    // The task must still finish after its store is gone; if it did not, this wait would hang.
    QCoro::waitFor(std::move(task));
    // The baseline was already written by then, but the sessions were still to be appended and are
    // dropped. With no year file present, their identifiers are not marked as imported.
    EXPECT_TRUE(std::filesystem::exists(directory / "baseline.json"));
    EXPECT_FALSE(std::filesystem::exists(directory / "2026.jsonl"));
}

}  // namespace
}  // namespace vantorel
