/*
 * Checks how cleanups become history entries and how the history survives being written, trimmed
 * and read. Entries are made from a cleanup report, a removal of models or a removal of iCloud
 * downloads; append() puts them into a CleanupHistoryFile, encode() and decode() turn that into
 * JSON and back, and load() does the reading from disk. Reading is strict about the file and
 * lenient about its entries: text without a list of entries gives no history, while a bad entry is
 * dropped and its neighbours stay.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Services/History/CleanupHistory.h"
#include "ReportBuilder.h"
#include "support/TempHome.h"

namespace vantorel {
namespace {

using nlohmann::json;

// In upper case, the form in which identifiers are read back: a lower-case spelling of it is
// expected to decode to this one.
constexpr const char* idA = "AAAAAAAA-1111-4111-8111-111111111111";

// Carries one deleted item, because the cases of the lenient reading edit deletedItems[0].
CleanupHistoryEntry ordinaryEntry(const std::string& id, const char* date = "2026-01-01T00:00:00Z") {
    return CleanupHistory::entry(id, CleanupTrigger::manual,
                                 fixtures::ReportBuilder(date).deleted("/Users/t/Library/Caches/x", 10).build());
}

TEST(CleanupHistory, EntryOfAnOrdinaryCleanupCopiesTheReport) {
    const auto report = fixtures::ReportBuilder("2026-03-04T05:06:07Z")
                            .deleted("/Users/t/Library/Caches/a", 100, true, "A cache")
                            .deleted("/Users/t/Library/Developer/CoreSimulator/Devices/x", 50, false)
                            .skipped("/Users/t/Documents", "Protected", true)
                            .failed("/Users/t/Library/Caches/b", 7, CleanFailureReason::inUse)
                            .build();
    const auto entry = CleanupHistory::entry(idA, CleanupTrigger::scheduled, report);
    EXPECT_EQ(entry.id, idA);
    EXPECT_EQ(entry.date, report.timestamp);
    EXPECT_EQ(entry.trigger, CleanupTrigger::scheduled);
    // Only the removals of models and iCloud downloads carry a kind.
    EXPECT_EQ(entry.kind, std::nullopt);
    // Just the 100 bytes that went to the trash: the 50 of the item deleted without it and the 7
    // of the failed one stay out.
    EXPECT_EQ(entry.bytesMovedToTrash, 100);
    EXPECT_EQ(entry.deletedItems, (std::vector<CleanupHistoryDeletedItem>{
                                      {"/Users/t/Library/Caches/a", 100, true},
                                      {"/Users/t/Library/Developer/CoreSimulator/Devices/x", 50, false}}));
    EXPECT_EQ(entry.skippedItems, (std::vector<CleanupHistorySkippedItem>{{"/Users/t/Documents", "Protected", true}}));
    // The reason is kept as text, not as the enum value.
    EXPECT_EQ(entry.failedItems, (std::vector<CleanupHistoryFailedItem>{{"/Users/t/Library/Caches/b", 7, "inUse"}}));

    // A gain is recorded from 67'108'864 bytes on, which is 64 times 1'048'576. One byte less, a
    // loss or an unknown gain is left out rather than stored as 0.
    const std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> gains[] = {
        {67'108'863, std::nullopt}, {67'108'864, 67'108'864}, {-5, std::nullopt}, {std::nullopt, std::nullopt}};
    for (const auto& [gain, recorded] : gains) {
        const auto withGain = fixtures::ReportBuilder().gained(gain).build();
        EXPECT_EQ(CleanupHistory::entry(idA, CleanupTrigger::manual, withGain).bytesReclaimedOnVolume, recorded);
    }
    EXPECT_TRUE(
        CleanupHistory::entry(idA, CleanupTrigger::manual, fixtures::ReportBuilder().build()).deletedItems.empty());
}

TEST(CleanupHistory, ModelAndCloudRemovalEntries) {
    // Name and title differ, so that the expected items show which one is stored: the title takes
    // the place of a path.
    auto set = [](const char* name, const char* title) { return AppleIntelligenceModelSet{name, name, title, {}}; };
    auto reading = [](AppleIntelligenceModelSet set, std::optional<std::int64_t> bytes) {
        return AppleIntelligenceSetReading{std::move(set), 1, 0, bytes, AppleIntelligenceFolderState::holdsFiles};
    };
    const auto writing = set("writing", "Writing Tools");
    const auto image = set("image", "Image Playground");
    // The first reading of a name counts; an unknown size or none at all is 0.
    const AppleIntelligenceReading before{{reading(image, std::nullopt), reading(writing, 300), reading(writing, 999)},
                                          {}};
    // Items follow the order of the sets asked for, not of the reading, where the image set comes
    // first. Writing Tools gets 300, not the 999 of its second reading.
    const auto models = CleanupHistory::modelRemovalEntry(idA, *parseIsoDate("2026-02-02T00:00:00Z"),
                                                          {writing, image, set("missing", "Other")}, before, 250);
    EXPECT_EQ(models.kind, CleanupHistoryKind::appleIntelligenceModels);
    // The models do not pass through the trash, so their 300 bytes are listed with the item but
    // not counted here.
    EXPECT_EQ(models.bytesMovedToTrash, 0);
    // Taken as given: 250 is far below the smallest gain that an ordinary cleanup records.
    EXPECT_EQ(models.bytesReclaimedOnVolume, 250);
    EXPECT_EQ(models.deletedItems, (std::vector<CleanupHistoryDeletedItem>{{"Writing Tools", 300, std::nullopt},
                                                                           {"Image Playground", 0, std::nullopt},
                                                                           {"Other", 0, std::nullopt}}));

    const auto cloudDate = *parseIsoDate("2026-02-03T00:00:00Z");
    const auto cloud = CleanupHistory::iCloudRemovalEntry(idA, cloudDate, {{"/Users/t/Documents/big.mov", 5000}},
                                                          {{"/Users/t/Documents/open.key", "In use"}});
    EXPECT_EQ(cloud.id, idA);
    EXPECT_EQ(cloud.date, cloudDate);
    EXPECT_EQ(cloud.kind, CleanupHistoryKind::iCloudDownloadsRemoved);
    EXPECT_EQ(cloud.deletedItems,
              (std::vector<CleanupHistoryDeletedItem>{{"/Users/t/Documents/big.mov", 5000, false}}));
    // The caller gives only path and reason; the entry adds the true.
    EXPECT_EQ(cloud.skippedItems,
              (std::vector<CleanupHistorySkippedItem>{{"/Users/t/Documents/open.key", "In use", true}}));

    // How each kind of item is written.
    CleanupHistoryFile file;
    // append() puts the newest entry in front, so the cloud removal, appended second, is
    // entries[0] below and the models are entries[1].
    file.append(models, 100);
    file.append(cloud, 100);
    const auto written = json::parse(CleanupHistory::encode(file));
    EXPECT_EQ(written["entries"][0]["deletedItems"][0],
              (json{{"path", "/Users/t/Documents/big.mov"}, {"sizeBytes", 5000}, {"movedToTrash", false}}));
    // A movedToTrash without a value is left out of the JSON, not written as null.
    EXPECT_EQ(written["entries"][1]["deletedItems"][0], (json{{"path", "Writing Tools"}, {"sizeBytes", 300}}));
    EXPECT_EQ(written["entries"][1]["kind"], "appleIntelligenceModels");
}

TEST(CleanupHistory, WritesSortedPrettyJsonThatReadsBack) {
    CleanupHistoryFile file;
    file.append(CleanupHistory::entry(idA, CleanupTrigger::manual,
                                      fixtures::ReportBuilder("2026-03-04T05:06:07Z")
                                          .deleted("/Users/t/a", 1)
                                          .failed("/Users/t/b", 2, CleanFailureReason::systemProtected)
                                          .gained(70'000'000)
                                          .build()),
                100);
    const auto text = CleanupHistory::encode(file);
    EXPECT_NE(text.find("\n  \"entries\": [\n"), std::string::npos) << text;
    const auto object = json::parse(text)["entries"][0];
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    // The whole set of keys: an ordinary cleanup writes no `kind`, and the gain appears because
    // 70'000'000 is above the smallest one recorded.
    EXPECT_EQ(keys, (std::vector<std::string>{"bytesMovedToTrash", "bytesReclaimedOnVolume", "date", "deletedItems",
                                              "failedItems", "id", "skippedItems", "trigger"}));
    EXPECT_EQ(object["date"], "2026-03-04T05:06:07Z");
    EXPECT_EQ(object["failedItems"][0]["reason"], "systemProtected");
    EXPECT_EQ(CleanupHistory::decode(text), file);
}

TEST(CleanupHistory, ReadsEachEntryLeniently) {
    // Taken from the encoder's own output, so the cases start from an entry that is known to be
    // written this way.
    const json good = json::parse(CleanupHistory::encode({{ordinaryEntry(idA)}}))["entries"][0];
    // Edits a copy, so each case differs from the valid entry by its own change alone.
    const auto changed = [&](auto change) {
        json entry = good;
        change(entry);
        return entry;
    };
    const struct {
        const char* name;
        json entry;
        std::function<void(const CleanupHistoryEntry&)> check;  // empty: the entry is dropped
    } cases[] = {
        {"earlier total", changed([](json& e) {
             // The total is taken from the older key when the current one is absent. With neither,
             // as in the next case, the entry is dropped.
             e.erase("bytesMovedToTrash");
             e["totalFreedBytes"] = 123;
         }),
         [](const auto& e) { EXPECT_EQ(e.bytesMovedToTrash, 123); }},
        {"no moved bytes at all", changed([](json& e) { e.erase("bytesMovedToTrash"); }), nullptr},
        {"moved bytes as text", changed([](json& e) { e["bytesMovedToTrash"] = "1"; }), nullptr},
        {"no deleted items", changed([](json& e) { e.erase("deletedItems"); }), nullptr},
        {"unknown kind", changed([](json& e) { e["kind"] = "somethingNew"; }),
         [](const auto& e) { EXPECT_EQ(e.kind, std::nullopt); }},
        {"kind of another type", changed([](json& e) { e["kind"] = 4; }),
         [](const auto& e) { EXPECT_EQ(e.kind, std::nullopt); }},
        {"no skipped or failed lists", changed([](json& e) {
             // These two lists may be absent and read as empty, whereas an entry without
             // deletedItems is dropped.
             e.erase("skippedItems");
             e.erase("failedItems");
         }),
         [](const auto& e) { EXPECT_TRUE(e.skippedItems.empty() && e.failedItems.empty()); }},
        {"date in seconds", changed([](json& e) { e["date"] = 1700000000; }), nullptr},
        {"date as plain text", changed([](json& e) { e["date"] = "yesterday"; }), nullptr},
        {"unknown trigger", changed([](json& e) { e["trigger"] = "automatic"; }), nullptr},
        {"identifier not a UUID", changed([](json& e) { e["id"] = "abc"; }), nullptr},
        {"lower-case identifier", changed([](json& e) { e["id"] = "aaaaaaaa-1111-4111-8111-111111111111"; }),
         [](const auto& e) { EXPECT_EQ(e.id, idA); }},
        {"item without size", changed([](json& e) { e["deletedItems"][0].erase("sizeBytes"); }), nullptr},
        {"item moved flag of another type", changed([](json& e) { e["deletedItems"][0]["movedToTrash"] = "yes"; }),
         nullptr},
        {"skipped item without visibility", changed([](json& e) {
             // The outer braces make an array of one object, which has a path and a reason but
             // lacks the third field.
             e["skippedItems"] = json::array({{{"path", "/x"}, {"reason", "r"}}});
         }),
         nullptr},
        {"reclaimed bytes of another type", changed([](json& e) { e["bytesReclaimedOnVolume"] = 1.5; }), nullptr},
        {"not an object", json(7), nullptr},
    };
    for (const auto& c : cases) {
        // The changed entry sits between two good ones: 3 entries read back mean it was kept, at
        // index 1, and 2 mean that it alone was dropped.
        const json file{{"entries", json::array({good, c.entry, good})}};
        const auto decoded = CleanupHistory::decode(file.dump());
        ASSERT_TRUE(decoded) << c.name;
        ASSERT_EQ(decoded->entries.size(), c.check ? 3u : 2u) << c.name;
        if (c.check) c.check(decoded->entries[1]);
    }
    // Uses the cases by position, 0 for the earlier total and 4 for the unknown kind, so a new
    // case must not shift them. Writing them again stores the total under the current key and
    // loses the unknown kind.
    const auto rewritten = json::parse(CleanupHistory::encode(
        *CleanupHistory::decode(json{{"entries", json::array({cases[0].entry, cases[4].entry})}}.dump())))["entries"];
    EXPECT_EQ(rewritten[0]["bytesMovedToTrash"], 123);
    EXPECT_FALSE(rewritten[0].contains("totalFreedBytes"));
    EXPECT_FALSE(rewritten[1].contains("kind"));

    // Here the whole text is refused: the root is no object, `entries` is missing or no array, or
    // it is not JSON at all.
    for (const char* notAHistory : {"[]", "{}", R"({"entries": {}})", "garbage", ""}) {
        EXPECT_EQ(CleanupHistory::decode(notAHistory), std::nullopt) << notAHistory;
    }
}

TEST(CleanupHistory, AppendKeepsTheNewestHundred) {
    CleanupHistoryFile file;
    // Entries 0 to 100 make 101, one above the limit. The last, 100, ends in front, and 0, the
    // oldest, falls out, which leaves 1 at the back. Padding to twelve digits keeps each
    // identifier a valid UUID.
    for (int i = 0; i < 101; ++i) {
        file.append(ordinaryEntry(fmt::format("AAAAAAAA-0000-4000-8000-{:012d}", i)), CleanupHistory::maxEntries);
    }
    ASSERT_EQ(file.entries.size(), 100u);
    EXPECT_EQ(file.entries.front().id, "AAAAAAAA-0000-4000-8000-000000000100");
    EXPECT_EQ(file.entries.back().id, "AAAAAAAA-0000-4000-8000-000000000001");

    // A longer file is kept whole until the next insertion.
    file.entries.push_back(ordinaryEntry(idA));
    const auto loaded = CleanupHistory::decode(CleanupHistory::encode(file));
    ASSERT_TRUE(loaded);
    // decode() does not trim: the 101st entry was pushed past append(), which is where the limit
    // applies.
    EXPECT_EQ(loaded->entries.size(), 101u);
}

TEST(CleanupHistory, LoadTellsMissingFromUnreadable) {
    fixtures::TempHome home;
    // A path with no file is an empty history, not a damaged one.
    const auto missing = CleanupHistory::load(home.path("cleanup_history.json"));
    EXPECT_FALSE(missing.unreadable);
    EXPECT_TRUE(missing.file.entries.empty());

    const auto good = home.writeFile("good.json", CleanupHistory::encode({{ordinaryEntry(idA)}}));
    EXPECT_EQ(CleanupHistory::load(good).file.entries.size(), 1u);
    EXPECT_FALSE(CleanupHistory::load(good).unreadable);

    // An empty file is among the damaged: it exists but holds no history, unlike the missing one
    // above.
    for (const char* damaged : {"{\"entries\": [", "[]", ""}) {
        const auto bad = home.writeFile("bad.json", damaged);
        const auto loaded = CleanupHistory::load(bad);
        EXPECT_TRUE(loaded.unreadable) << damaged;
        EXPECT_TRUE(loaded.file.entries.empty()) << damaged;
    }
    // Something that exists at the path but cannot be read as a file is unreadable too, not
    // missing.
    EXPECT_TRUE(CleanupHistory::load(home.makeFolder("folder.json")).unreadable);
}

}  // namespace
}  // namespace vantorel
