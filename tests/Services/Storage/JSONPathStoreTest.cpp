/*
 * Runs a store of notes keyed by path against real files and checks both what the store returns
 * and the bytes on disk. A test may write raw contents first, then open a store, read or update
 * through callbacks, and finally inspect the main file and the copies set aside. The callback
 * given to update returns whether something changed, and that answer decides whether the store
 * writes. The tests cover damaged input, failing writes, migration and concurrent updates.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Platform/AtomicFile.h"
#include "Services/Storage/JSONPathStore.h"
#include "Utilities/AppSupportFolder.h"

using namespace vantorel;
using nlohmann::json;

namespace {

// The smallest value that exercises both a plain member and a date that can fail to decode. The
// defaulted comparison lets whole notes be compared after a round trip.
struct Note {
    std::string text;
    Date when{};
    bool operator==(const Note&) const = default;
};

void to_json(json& j, const Note& note) {
    j = json{{"text", note.text}, {"when", JSONPathFile::encodeDate(note.when)}};
}
// Uses at, which throws when a member is missing. Such a failure is how an entry shows itself as
// undecodable, so replacing it with a default value would make the damaged entries below look
// valid.
void from_json(const json& j, Note& note) {
    note.text = j.at("text").get<std::string>();
    note.when = JSONPathFile::decodeDate(j.at("when"));
}

const Date kDate = Date{std::chrono::seconds{1'767'225'600}};  // 2026-01-01T00:00:00Z

// Each test works on a file of its own in the per-run support folder.
class JSONPathStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name becomes part of the file name, so tests do not read each other's
        // data. Removing the files here as well as in TearDown clears what an interrupted earlier
        // run left behind.
        fileName_ = std::string("store-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json";
        removeFiles();
    }
    void TearDown() override { removeFiles(); }

    std::filesystem::path file() const { return AppSupportFolder::url() / fileName_; }
    // A failed assertion returns from this helper and not from the calling test, which goes on
    // with its next line.
    void writeRaw(std::string_view contents) const { ASSERT_TRUE(AtomicFile::write(file(), contents)); }
    // A missing file reads as "<missing>", so a comparison fails with a visible value and an
    // absent file is not confused with an empty one.
    std::string readRaw() const { return AtomicFile::read(file()).value_or("<missing>"); }

    // Finds the copies the store set aside by their prefix, the test's own file name followed by
    // ".unreadable-". With the error code, a folder that cannot be opened gives an empty list and
    // no exception.
    std::vector<std::filesystem::path> asideFiles() const {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(AppSupportFolder::url(), error))
            if (entry.path().filename().string().starts_with(fileName_ + ".unreadable-")) found.push_back(entry.path());
        return found;
    }

    // asideFiles returns a finished list, so nothing is removed while the folder is still being
    // iterated. Errors are ignored because the files are usually absent.
    void removeFiles() const {
        std::error_code error;
        std::filesystem::remove(file(), error);
        for (const auto& aside : asideFiles()) std::filesystem::remove(aside, error);
    }

    // Sets one entry and returns true from the callback to request a write. The result of put is
    // the store's own answer, which is false when that write fails.
    static bool put(JSONPathStore<Note>& store, const std::string& key, const std::string& text) {
        return store.update([&](auto& entries) {
            entries[key] = Note{text, kDate};
            return true;
        });
    }

    std::string fileName_;
};

// "/b" is stored before "/a" but is expected after it, so the file is ordered by key and not by
// insertion. The exact text also fixes the two-space indent and the final newline.
TEST_F(JSONPathStoreTest, WritesSortedPrettyJSONAndReadsItBackAfterARestart) {
    JSONPathStore<Note> store(fileName_);
    EXPECT_EQ(store.fileURL(), file());
    EXPECT_TRUE(store.read([](const auto& entries) { return entries.empty(); }));
    ASSERT_TRUE(put(store, "/b", "second"));
    ASSERT_TRUE(put(store, "/a", "first"));

    const std::string expected =
        "{\n  \"/a\": {\n    \"text\": \"first\",\n    \"when\": \"2026-01-01T00:00:00Z\"\n  },\n"
        "  \"/b\": {\n    \"text\": \"second\",\n    \"when\": \"2026-01-01T00:00:00Z\"\n  }\n}\n";
    EXPECT_EQ(readRaw(), expected);

    // A second store on the same file has no access to the first one's memory, so what it returns
    // must have come from disk.
    JSONPathStore<Note> nextLaunch(fileName_);
    auto entries = nextLaunch.read([](const auto& all) { return all; });
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at("/a"), (Note{"first", kDate}));
}

// The callback does change the entries, but returns false. The change must then be dropped from
// memory too, and no file may be created, while update still reports success.
TEST_F(JSONPathStoreTest, AnUpdateThatChangesNothingWritesNothingAndSucceeds) {
    JSONPathStore<Note> store(fileName_);
    EXPECT_TRUE(store.update([](auto& entries) {
        entries["/ignored"] = Note{"x", kDate};
        return false;
    }));
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_FALSE(store.read([](const auto& entries) { return entries.contains("/ignored"); }));
}

// Damage is judged entry by entry: "/no-date" and "/bad-date" are skipped and "/good" survives.
// Rewriting would lose the skipped entries for good, so the first write sets the original aside,
// byte for byte.
TEST_F(JSONPathStoreTest, SkipsOnlyTheEntriesThatDoNotDecodeAndKeepsTheFileAsideBeforeRewriting) {
    const std::string original =
        R"({"/good": {"text": "kept", "when": "2026-01-01T00:00:00Z"},
            "/no-date": {"text": "lost?"},
            "/bad-date": {"text": "lost?", "when": "yesterday"}})";
    writeRaw(original);
    JSONPathStore<Note> store(fileName_);
    auto keys = store.read([](const auto& entries) {
        std::vector<std::string> found;
        for (const auto& [key, note] : entries) found.push_back(key);
        return found;
    });
    EXPECT_EQ(keys, std::vector<std::string>{"/good"});
    EXPECT_TRUE(asideFiles().empty()) << "reading alone must not move the file";

    ASSERT_TRUE(put(store, "/new", "added"));
    auto aside = asideFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(AtomicFile::read(aside.front()), original);
    auto rewritten = json::parse(readRaw());
    EXPECT_TRUE(rewritten.contains("/good"));
    EXPECT_TRUE(rewritten.contains("/new"));

    // The file on disk is now one the store wrote itself, so a second update has nothing more to
    // preserve.
    ASSERT_TRUE(put(store, "/later", "again"));
    EXPECT_EQ(asideFiles().size(), 1u) << "only the damaged original is kept aside";
}

// Truncated text, an array and an empty file are treated alike: the store starts empty, and the
// contents are kept aside at the first write.
TEST_F(JSONPathStoreTest, AFileThatIsNotAJSONObjectCountsAsEmptyAndIsKeptAside) {
    for (const std::string garbage : {"{ truncated", "[1, 2, 3]", ""}) {
        // The copy from the previous round has to go first, or the count of copies below would be
        // 2 in the second round.
        removeFiles();
        writeRaw(garbage);
        JSONPathStore<Note> store(fileName_);
        EXPECT_TRUE(store.read([](const auto& entries) { return entries.empty(); })) << garbage;
        ASSERT_TRUE(put(store, "/new", "added"));
        auto aside = asideFiles();
        ASSERT_EQ(aside.size(), 1u) << garbage;
        EXPECT_EQ(AtomicFile::read(aside.front()), garbage);
        EXPECT_TRUE(json::parse(readRaw()).contains("/new"));
    }
}

TEST_F(JSONPathStoreTest, AFailedWriteKeepsTheChangeInMemoryAndTheOldFileOnDisk) {
    JSONPathStore<Note> store(fileName_);
    ASSERT_TRUE(put(store, "/first", "saved"));
    const auto saved = readRaw();

    // Replaces the writer with one that fails without touching the disk. The update then returns
    // false but keeps its entry in memory, so false means "not saved" and not "not applied".
    store.setWriter([](const std::filesystem::path&, std::string_view) { return false; });
    EXPECT_FALSE(put(store, "/second", "memory only"));
    EXPECT_TRUE(store.read([](const auto& entries) { return entries.contains("/second"); }));
    EXPECT_EQ(readRaw(), saved);

    // An empty writer brings real writing back. The next update writes the whole map and not just
    // its own entry, so "/second" reaches the disk together with "/third".
    store.setWriter({});
    ASSERT_TRUE(put(store, "/third", "saved again"));
    EXPECT_TRUE(json::parse(readRaw()).contains("/second"));
}

TEST_F(JSONPathStoreTest, MigratesWhatItReadsWithoutWritingItBack) {
    writeRaw(R"({"/old": {"text": "moved", "when": "2026-01-01T00:00:00Z"}})");
    const auto before = readRaw();
    // The migration receives the decoded entries and its result is what readers see: "/old"
    // becomes "/migrated/old". The unchanged bytes below show that migrating during a read does
    // not cause a write.
    JSONPathStore<Note> store(fileName_, [](JSONPathStore<Note>::Entries entries) {
        JSONPathStore<Note>::Entries migrated;
        for (auto& [key, note] : entries) migrated["/migrated" + key] = note;
        return migrated;
    });
    EXPECT_TRUE(store.read([](const auto& entries) { return entries.contains("/migrated/old"); }));
    EXPECT_EQ(readRaw(), before);
}

// Four threads add 25 distinct keys apiece, 100 in total. If two updates started from the same
// entries and one overwrote the other, keys would be lost and the final file would hold fewer.
TEST_F(JSONPathStoreTest, ConcurrentUpdatesAreAllKept) {
    JSONPathStore<Note> store(fileName_);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&store, t] {
            // The thread number is captured by value, since the loop variable changes while the
            // threads run.
            for (int i = 0; i < 25; ++i) put(store, "/t" + std::to_string(t) + "/" + std::to_string(i), "x");
        });
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(json::parse(readRaw()).size(), 100u);
}

}  // namespace
