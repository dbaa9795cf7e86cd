/*
 * Exercises the cleanup ledger, a set of files with one JSON line per cleanup and one file per
 * calendar year, against a temporary home. A deletion report becomes a session, the session is
 * encoded and appended to its year's file, and the tests read that file back. The second half
 * covers the one-time baseline and the import of older history, where entries whose identifiers
 * are already on file must not be added again. The fixture supplies the app lookup and the file
 * reader, so tests can count lookups and make a file unreadable.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>

#include <nlohmann/json.hpp>

#include "Platform/AtomicFile.h"
#include "Services/History/CleanupLedger.h"
#include "ReportBuilder.h"
#include "support/LocalTimeZone.h"
#include "support/TempHome.h"

namespace vantorel {
namespace {

using nlohmann::json;

constexpr const char* ledgerIdA = "AAAAAAAA-1111-4111-8111-111111111111";
constexpr const char* ledgerIdB = "BBBBBBBB-2222-4222-8222-222222222222";
constexpr const char* idC = "CCCCCCCC-3333-4333-8333-333333333333";

using fixtures::LocalTimeZone;

// Members are initialised in the order they are declared, so home has to stay above directory,
// which is built from it.
struct LedgerTest : ::testing::Test {
    fixtures::TempHome home;
    std::filesystem::path directory = home.path("support/ledger");
    // Collects each identifier the ledger asks about, repeats included, so a test can tell whether
    // answers are reused.
    std::vector<std::string> resolved;
    // Files marked true look unreadable to the ledger although they exist. Asking about an
    // unmarked file inserts false, which leaves it readable.
    std::map<std::filesystem::path, bool> unreadable;

    // The callbacks capture this fixture, so a ledger built from them must not outlive the test.
    // The home is the fixed text /Users/a rather than the temporary folder, which lets the
    // expected ~ paths be written out literally.
    CleanupLedger::Environment environment() {
        return {directory, "/Users/a", nullptr,
                [this](const std::string& identifier) -> std::optional<std::string> {
                    resolved.push_back(identifier);
                    if (identifier == "com.example.Editor") return "Example Editor";
                    return std::nullopt;
                },
                [this](const std::filesystem::path& file) -> std::optional<std::string> {
                    if (unreadable[file]) return std::nullopt;
                    return AtomicFile::read(file);
                }};
    }
    CleanupLedger ledger() { return CleanupLedger(environment()); }

    std::string fileText(int year) {
        return AtomicFile::read(CleanupLedger::fileURL(year, directory)).value_or("<none>");
    }
    std::vector<CleanupLedgerSession> sessionsOf(int year) { return CleanupLedger::sessionsIn(fileText(year)); }
};

TEST_F(LedgerTest, CleanupThatRemovedNothingLeavesNoLine) {
    const auto report =
        fixtures::ReportBuilder().failed("/Users/a/x", 5, CleanFailureReason::inUse).skipped("/y", "r", true).build();
    auto store = ledger();
    // Failures and skips alone do not make a session. Recording such a report must not even create
    // the folder, because the presence of year files later decides whether a baseline may be
    // written.
    EXPECT_EQ(store.session(report, ledgerIdA, CleanupTrigger::manual, CleanupSource::clean), std::nullopt);
    store.record(report, ledgerIdA, CleanupTrigger::manual, CleanupSource::clean);
    EXPECT_FALSE(std::filesystem::exists(directory));
}

TEST_F(LedgerTest, SessionShortensPathsAndNamesOwners) {
    // The paths probe the edges of shortening and naming: the home folder itself becomes ~, and
    // /Users/ab must stay as it is although its text begins with /Users/a. A display name made of
    // blanks falls back to the derived label, and a real one is trimmed.
    const auto report = fixtures::ReportBuilder("2026-03-04T05:06:07Z")
                            .deleted("/Users/a/Library/Caches/com.example.Editor", 100)
                            .deleted("/Users/a", 1, true, "   ")
                            .deleted("/Applications/Foo.app", 20, true, "  Foo Pro \n")
                            .deleted("/Users/ab/Library/Caches/x", 3, false)
                            .skipped("/s1", "r", true)
                            .skipped("/s2", "r", false)
                            .failed("/f", 1, CleanFailureReason::inUse)
                            .gained(67'108'864)
                            .build();
    const auto session = ledger().session(report, ledgerIdA, CleanupTrigger::scheduled, CleanupSource::largeFiles);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->items,
              (std::vector<CleanupLedgerItem>{{"~/Library/Caches/com.example.Editor", 100, "Example Editor", true},
                                              {"~", 1, "~", true},
                                              {"/Applications/Foo.app", 20, "Foo Pro", true},
                                              {"/Users/ab/Library/Caches/x", 3, "x", false}}));
    EXPECT_EQ(session->id, ledgerIdA);
    EXPECT_EQ(session->date, report.timestamp);
    EXPECT_EQ(session->trigger, CleanupTrigger::scheduled);
    EXPECT_EQ(session->source, CleanupSource::largeFiles);
    // 100 + 1 + 20 went to the Trash; the 3 bytes deleted directly are counted separately.
    EXPECT_EQ(session->bytesMovedToTrash, 121);
    EXPECT_EQ(session->bytesRemovedDirectly, 3);
    EXPECT_EQ(session->bytesReclaimedOnVolume, 67'108'864);
    // Two items were skipped, but only the one flagged visible is counted.
    EXPECT_EQ(session->skippedForSafetyCount, 1);
    EXPECT_EQ(session->failedCount, 1);
    EXPECT_FALSE(session->importedFromHistory);

    // The volume gain is kept from 67,108,864 bytes (64 MiB) upwards. One byte less leaves the
    // field empty instead of storing a small number.
    const auto small = fixtures::ReportBuilder().deleted("/x", 1).gained(67'108'863).build();
    EXPECT_EQ(ledger().session(small, ledgerIdA, CleanupTrigger::manual, CleanupSource::clean)->bytesReclaimedOnVolume,
              std::nullopt);
}

TEST_F(LedgerTest, LineIsCompactSortedJsonWithPlainSlashes) {
    // The fields are filled by position. The numbers are bytes to the Trash, bytes removed
    // directly, volume gain, skipped count and failed count, so swapping two of them would still
    // compile.
    CleanupLedgerSession session{ledgerIdA,
                                 *parseIsoDate("2026-03-04T05:06:07Z"),
                                 CleanupTrigger::manual,
                                 CleanupSource::commandLineTools,
                                 10,
                                 0,
                                 std::nullopt,
                                 0,
                                 2,
                                 false,
                                 {{"~/.cache/pip", 10, "pip", true}}};
    const auto line = CleanupLedger::encode(session);
    // Keys are in alphabetical order and the empty volume gain is left out altogether, not written
    // as null. The slashes in the path stay unescaped. Comparing the exact text pins down the
    // format of files already on disk.
    EXPECT_EQ(line, std::string(R"({"bytesMovedToTrash":10,"bytesRemovedDirectly":0,"date":"2026-03-04T05:06:07Z",)") +
                        R"("failedCount":2,"id":")" + ledgerIdA + R"(","importedFromHistory":false,)" +
                        R"("items":[{"bytes":10,"label":"pip","movedToTrash":true,"path":"~/.cache/pip"}],)" +
                        R"("skippedForSafetyCount":0,"source":"commandLineTools","trigger":"manual"})");
    EXPECT_EQ(CleanupLedger::decode(line), session);
    // Decoding is strict: a line without its items, or with a source the program does not know, is
    // rejected as a whole rather than filled in with defaults.
    json missingItems = json::parse(line);
    missingItems.erase("items");
    EXPECT_EQ(CleanupLedger::decode(missingItems.dump()), std::nullopt);
    json badSource = json::parse(line);
    badSource["source"] = "vacuum";
    EXPECT_EQ(CleanupLedger::decode(badSource.dump()), std::nullopt);
}

TEST_F(LedgerTest, YearFilesFollowTheLocalCalendar) {
    // At UTC+13 the second cleanup is already on 1 January.
    LocalTimeZone zone("XYZ-13");
    auto store = CleanupLedger({directory, "/Users/a", CleanupLedger::localYear, nullptr, nullptr});
    store.record(fixtures::ReportBuilder("2025-12-31T09:00:00Z").deleted("/x", 1).build(), ledgerIdA,
                 CleanupTrigger::manual, CleanupSource::clean);
    store.record(fixtures::ReportBuilder("2025-12-31T12:00:00Z").deleted("/y", 2).build(), ledgerIdB,
                 CleanupTrigger::manual, CleanupSource::clean);
    const auto in2025 = fileText(2025);
    const auto in2026 = fileText(2026);
    // Exactly one newline, at the very end, shows that the second cleanup did not also land in the
    // 2025 file.
    EXPECT_EQ(std::count(in2025.begin(), in2025.end(), '\n'), 1);
    EXPECT_TRUE(in2025.ends_with("\n"));
    EXPECT_TRUE(in2026.ends_with("\n"));
    ASSERT_EQ(sessionsOf(2025).size(), 1u);
    EXPECT_EQ(sessionsOf(2025)[0].id, ledgerIdA);
    ASSERT_EQ(sessionsOf(2026).size(), 1u);
    EXPECT_EQ(sessionsOf(2026)[0].id, ledgerIdB);
}

// A write cut short leaves a last line without its newline. Appending straight after it would fuse
// both lines and lose the new session too, so a newline has to go in first.
TEST_F(LedgerTest, AppendingRepairsAnUnfinishedLastLine) {
    const struct {
        const char* name;
        std::string before;
        std::string prefix;
    } cases[] = {
        {"unfinished line", R"({"id":"cut)",
         R"({"id":"cut)"
         "\n"},
        {"finished line", "{}\n", "{}\n"},
        {"empty file", "", ""},
    };
    for (const auto& c : cases) {
        const auto file = CleanupLedger::fileURL(2026, directory);
        home.writeFile(file.string(), c.before);
        ledger().record(fixtures::ReportBuilder("2026-06-01T00:00:00Z").deleted("/x", 1).build(), ledgerIdA,
                        CleanupTrigger::manual, CleanupSource::clean);
        const auto text = fileText(2026);
        // The new line must follow the prefix directly, so a finished or empty file gains no blank
        // line. bytesMovedToTrash is the first key in sorted order and therefore marks where the
        // line starts.
        EXPECT_TRUE(text.starts_with(c.prefix + "{\"bytesMovedToTrash\"")) << c.name << ": " << text;
        // The cut line stays in the file but is passed over when reading, which leaves one
        // session.
        ASSERT_EQ(sessionsOf(2026).size(), 1u) << c.name;
        EXPECT_EQ(sessionsOf(2026)[0].id, ledgerIdA) << c.name;
    }
}

// Builds an entry with 100 bytes per path, one visible and one hidden skip, one failure, and a
// volume gain above the 64 MiB limit so that it survives the import.
CleanupHistoryEntry historyEntry(const char* id, const char* date, std::vector<std::string> paths,
                                 std::optional<CleanupHistoryKind> kind = std::nullopt) {
    auto builder = fixtures::ReportBuilder(date);
    for (auto& path : paths) builder.deleted(std::move(path), 100);
    builder.skipped("/s", "r", true)
        .skipped("/t", "r", false)
        .failed("/f", 1, CleanFailureReason::inUse)
        .gained(70'000'000);
    auto entry = CleanupHistory::entry(id, CleanupTrigger::manual, builder.build());
    // CleanupHistory::entry is not given a kind here, so it is set on the finished entry.
    entry.kind = kind;
    return entry;
}

std::vector<CleanupLedgerHistorySnapshot> snapshotsOf(const std::vector<CleanupHistoryEntry>& history) {
    return {history.begin(), history.end()};
}

TEST_F(LedgerTest, FirstLaunchWritesBaselineAndImportsHistoryOnce) {
    // Newest first, as the history keeps them.
    const std::vector<CleanupHistoryEntry> history{
        historyEntry(idC, "2026-03-01T00:00:00Z", {"/Users/a/Applications/Foo.app"}),
        historyEntry("DDDDDDDD-4444-4444-8444-444444444444", "2026-02-15T00:00:00Z", {"Writing Tools"},
                     CleanupHistoryKind::appleIntelligenceModels),
        historyEntry(ledgerIdB, "2026-02-01T00:00:00Z",
                     {"/Users/a/Library/Caches/com.example.Editor", "/Users/a/.npm/_cacache"}),
        historyEntry("EEEEEEEE-5555-4555-8555-555555555555", "2026-01-20T00:00:00Z", {}),
        historyEntry(ledgerIdA, "2025-12-30T00:00:00Z", {"/Users/a/Library/Caches/com.example.Editor"}),
    };
    // By position: the history, the lifetime bytes, when and in which version the app was first
    // seen, the current version and the current time.
    CleanupLedgerLegacyRecord legacy{history, 5000,  parseIsoDate("2025-01-01T00:00:00Z"),
                                     "1.0",   "2.0", *parseIsoDate("2026-04-01T00:00:00Z")};
    auto store = ledger();
    store.captureBaselineIfNeeded(legacy);
    const auto baseline = json::parse(AtomicFile::read(directory / "baseline.json").value());
    // The baseline covers the whole history, including entries that are not imported later. The
    // five entries hold 1, 1, 2, 0 and 1 paths, so 5 paths of 100 bytes give 500. The lifetime
    // total is taken from the record and not recomputed.
    EXPECT_EQ(baseline, (json{{"appVersion", "2.0"},
                              {"capturedAt", "2026-04-01T00:00:00Z"},
                              {"firstSeenAt", "2025-01-01T00:00:00Z"},
                              {"firstSeenVersion", "1.0"},
                              {"historyEntryCount", 5},
                              {"historyMovedBytes", 100 * 5},
                              {"historyOldestDate", "2025-12-30T00:00:00Z"},
                              {"lifetimeMovedBytes", 5000}}));

    const auto imported = CleanupLedger::sessionsMissing(snapshotsOf(history), store.environment());
    // Two of the five entries drop out: the Apple Intelligence removal and the one that deleted
    // nothing. The others come back oldest first, the reverse of the history, so that appending
    // them leaves the ledger in date order.
    ASSERT_EQ(imported.size(), 3u);
    EXPECT_EQ(imported[0].id, ledgerIdA);
    EXPECT_EQ(imported[1].id, ledgerIdB);
    EXPECT_EQ(imported[2].id, idC);
    for (const auto& session : imported) {
        EXPECT_TRUE(session.importedFromHistory);
        EXPECT_EQ(session.bytesRemovedDirectly, 0);
        EXPECT_EQ(session.skippedForSafetyCount, 1);
        EXPECT_EQ(session.failedCount, 1);
        EXPECT_EQ(session.bytesReclaimedOnVolume, 70'000'000);
        for (const auto& item : session.items) EXPECT_TRUE(item.movedToTrash);
    }
    EXPECT_EQ(imported[1].items,
              (std::vector<CleanupLedgerItem>{{"~/Library/Caches/com.example.Editor", 100, "Example Editor", true},
                                              {"~/.npm/_cacache", 100, "npm", true}}));
    // History entries store no source, so the import infers it: the entry whose path is an app
    // bundle becomes an uninstall, the one with a cache folder a plain clean.
    EXPECT_EQ(imported[0].source, CleanupSource::clean);
    EXPECT_EQ(imported[2].source, CleanupSource::uninstall);
    // Each identifier is resolved once per reconciliation.
    EXPECT_EQ(resolved, std::vector<std::string>{"com.example.Editor"});

    store.append(imported);
    // The appended lines carry the identifiers of the history entries, and those are what the
    // second pass recognises. Without that, every launch would import the same cleanups again.
    EXPECT_TRUE(CleanupLedger::sessionsMissing(snapshotsOf(history), store.environment()).empty());

    // A baseline is written only once, and never once year files exist.
    std::filesystem::remove(directory / "baseline.json");
    store.captureBaselineIfNeeded(legacy);
    EXPECT_FALSE(std::filesystem::exists(directory / "baseline.json"));
}

TEST_F(LedgerTest, EmptyHistoryGivesBaselineWithoutOldestDate) {
    auto store = ledger();
    store.captureBaselineIfNeeded({{}, 0, std::nullopt, std::nullopt, "2.0", *parseIsoDate("2026-04-01T00:00:00Z")});
    const auto baseline = json::parse(AtomicFile::read(directory / "baseline.json").value());
    // Unknown values are absent from the file rather than null, while the entry count is still
    // written as 0.
    EXPECT_FALSE(baseline.contains("historyOldestDate"));
    EXPECT_FALSE(baseline.contains("firstSeenAt"));
    EXPECT_FALSE(baseline.contains("firstSeenVersion"));
    EXPECT_EQ(baseline["historyEntryCount"], 0);
}

TEST_F(LedgerTest, ReadsAroundBadLinesAndNeighbouringYears) {
    const std::vector<CleanupHistoryEntry> history{historyEntry(ledgerIdB, "2026-01-01T00:30:00Z", {"/x"}),
                                                   historyEntry(ledgerIdA, "2026-06-01T00:00:00Z", {"/y"})};
    auto store = ledger();
    // ledgerIdB's line went to last year's file (written under another time zone).
    auto line = CleanupLedger::encode(CleanupLedger::importedSession(snapshotsOf(history)[0], "/Users/a", nullptr));
    // The valid line sits between text that is not JSON and JSON of the wrong shape, so reading
    // must go on after a bad line. Finding the entry also requires looking into the year before
    // its own date.
    home.writeFile(CleanupLedger::fileURL(2025, directory).string(), "not json\n" + line + "\n{\"id\":1}\n");
    const auto missing = CleanupLedger::sessionsMissing(snapshotsOf(history), store.environment());
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].id, ledgerIdA);
}

TEST_F(LedgerTest, NeverImportsNextToAYearFileThatCannotBeRead) {
    const std::vector<CleanupHistoryEntry> history{historyEntry(ledgerIdB, "2026-06-01T00:00:00Z", {"/x"}),
                                                   historyEntry(ledgerIdA, "2024-06-01T00:00:00Z", {"/y"})};
    auto store = ledger();
    // Both cleanups are written first, which creates the 2026 and 2024 files that the next steps
    // make unreadable or remove.
    store.append(CleanupLedger::sessionsMissing(snapshotsOf(history), store.environment()));
    ASSERT_EQ(sessionsOf(2026).size(), 1u);

    // The 2026 file exists but cannot be read: its cleanup must not be
    // imported a second time, while 2024's neighbours read fine.
    unreadable[CleanupLedger::fileURL(2026, directory)] = true;
    // A file that is gone counts as holding no lines, so the 2024 cleanup is offered again. One
    // that exists but cannot be read might hold the line, so the 2026 cleanup is held back.
    std::filesystem::remove(CleanupLedger::fileURL(2024, directory));
    const auto missing = CleanupLedger::sessionsMissing(snapshotsOf(history), store.environment());
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].id, ledgerIdA);

    unreadable[CleanupLedger::fileURL(2025, directory)] = true;
    // The file has to exist, since an absent one would not block anything. As a neighbour of 2024
    // it could hold the line of that year's cleanup, so now nothing is imported.
    home.writeFile(CleanupLedger::fileURL(2025, directory).string(), "");
    EXPECT_TRUE(CleanupLedger::sessionsMissing(snapshotsOf(history), store.environment()).empty());
}

}  // namespace
}  // namespace vantorel
