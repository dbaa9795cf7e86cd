/*
 * These tests drive the handoff store through its real files under a temporary home. Records enter
 * the pending folder either through enqueue or as hand-written JSON, and pending reads them back,
 * so its result and the files it leaves are checked together. The ignore list is a separate file
 * under the same root, holding paths with the time they were ignored. No test waits: each takes a
 * fixed instant and passes shifted copies of it to the calls.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "Platform/ReferenceDate.h"
#include "Services/RemovedApps/RemovedAppHandoff.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace Handoff = vantorel::RemovedAppHandoff;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class HandoffTest : public ::testing::Test {
protected:
    fs::path pending() const { return Handoff::pendingFolder(root); }

    // Writes past enqueue so that a test picks the file name, the raw text and the file's age. The
    // temporary stream closes at the end of its statement, before the modification time is set; a
    // later flush would replace that time. With no time given, the file is 60 seconds old.
    fs::path writeRecord(const std::string& name, const std::string& json, std::optional<Date> modified = {}) {
        fs::create_directories(pending());
        const auto file = pending() / name;
        std::ofstream(file) << json;
        home.setModificationTime(file.string(), modified.value_or(now - std::chrono::seconds(60)));
        return file;
    }

    static std::string recordJson(const std::string& path, std::optional<Date> removedAt = {}) {
        return Handoff::encode({path, "com.example.app", "App", 7, removedAt});
    }

    // Keeps the order in which records come back, so a test that isn't about order sorts the
    // result itself. The call also deletes expired and stray files, which makes it a step of the
    // test and not a mere query.
    std::vector<std::string> pendingPaths(Date when) const {
        std::vector<std::string> paths;
        for (const auto& record : Handoff::pending(root, when)) paths.push_back(record.path);
        return paths;
    }

    fixtures::TempHome home;
    // Built from home, so it must stay declared after it: members are initialized in declaration
    // order.
    fs::path root = home.path("handoff");
    Date now = Date{std::chrono::seconds{1'800'000'000}};
};

TEST_F(HandoffTest, EnqueuedRecordsReadBackWithEveryField) {
    const Handoff::Record full{"/Applications/Foo.app", "com.Example.Foo", "Foo", 42, now - 5s};
    const Handoff::Record bare{"/Applications/Bar.app", "com.example.bar", "Bar", std::nullopt, now - 1s};
    Handoff::enqueue(root, full);
    Handoff::enqueue(root, bare);
    auto records = Handoff::pending(root, now);
    ASSERT_EQ(records.size(), 2u);
    // Both files are written back to back, so the test doesn't lean on their order. By path, Bar
    // comes before Foo, which puts the bare record first.
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    EXPECT_EQ(records[0], bare);
    EXPECT_EQ(records[1], full);
    for (const auto& entry : fs::directory_iterator(pending())) {
        EXPECT_EQ(entry.path().extension(), ".json");
        EXPECT_EQ(entry.path().stem().string().size(), 36u);
    }
}

// Seven days are 7 * 86,400 = 604,800 seconds, and the limit itself is already too old: 604,799
// stays and 604,800 goes. A date in the future counts as fresh.
TEST_F(HandoffTest, RecordsAgeOutAfterSevenDays) {
    writeRecord("old.json", recordJson("/A/Old.app", now - 604'800s));
    writeRecord("edge.json", recordJson("/A/Edge.app", now - 604'799s));
    writeRecord("future.json", recordJson("/A/Future.app", now + 3600s));
    // Without a date of its own a record is aged by its file's.
    writeRecord("undated-old.json", recordJson("/A/UndatedOld.app"), now - 604'800s);
    writeRecord("undated.json", recordJson("/A/Undated.app"), now - 60s);
    auto paths = pendingPaths(now);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/A/Edge.app", "/A/Future.app", "/A/Undated.app"}));
    // Reading is what deletes expired files, so these checks have to follow pendingPaths.
    EXPECT_FALSE(fs::exists(pending() / "old.json"));
    EXPECT_FALSE(fs::exists(pending() / "undated-old.json"));
    EXPECT_TRUE(fs::exists(pending() / "edge.json"));
}

// The undated records are 20, 10 and 5 seconds old by file time. Sorting by name would give Third,
// Second, First, and writing order Second, Third, First, so only the modification time yields the
// expected list.
TEST_F(HandoffTest, OldestFileComesFirst) {
    writeRecord("b.json", recordJson("/A/Second.app"), now - 10s);
    writeRecord("a.json", recordJson("/A/Third.app"), now - 5s);
    writeRecord("c.json", recordJson("/A/First.app"), now - 20s);
    EXPECT_EQ(pendingPaths(now), (std::vector<std::string>{"/A/First.app", "/A/Second.app", "/A/Third.app"}));
}

TEST_F(HandoffTest, StrayEntriesAreDeletedUnreadAndHiddenOnesLeftAlone) {
    writeRecord("good.json", recordJson("/A/Good.app"));
    // An unknown key is tolerated; a missing or mistyped required one, as in the next records,
    // costs the file.
    writeRecord("extra.json", R"({"path":"/A/Extra.app","bundleID":"a.b","name":"Extra","future":true})");
    writeRecord("garbage.txt", "not json");
    writeRecord("wrong-type.json", R"({"path":"/A/X.app","bundleID":"a.b","name":7})");
    writeRecord("missing-key.json", R"({"path":"/A/X.app","bundleID":"a.b"})");
    writeRecord(".hidden.json", recordJson("/A/Hidden.app"));
    fs::create_directories(pending() / "folder/inner");
    // Opening a FIFO for reading blocks until a writer appears, so the entry's type has to be
    // checked before it is opened, whatever its extension says.
    ASSERT_EQ(::mkfifo((pending() / "fifo.json").c_str(), 0600), 0);
    // The target holds a valid record, so being a link is the only ground for refusing it.
    const auto target = home.writeFile("outside.json", recordJson("/A/Linked.app"));
    fs::create_symlink(target, pending() / "link.json");
    // Trailing spaces keep the JSON valid; the extra 1,048,576 bytes alone rule this file out.
    writeRecord("huge.json", recordJson("/A/Huge.app") + std::string(1 << 20, ' '));

    auto paths = pendingPaths(now);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/A/Extra.app", "/A/Good.app"}));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(pending())) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".hidden.json", "extra.json", "good.json"}));
    EXPECT_TRUE(fs::exists(target)) << "a link's target is not the link";
}

TEST_F(HandoffTest, DiscardMatchesStandardizedPathsAndTakesEveryCopy) {
    Handoff::enqueue(root, {"/Applications/Foo.app", "a.b", "Foo", std::nullopt, now});
    Handoff::enqueue(root, {"/Applications/./Foo.app/", "a.b", "Foo", std::nullopt, now});
    Handoff::enqueue(root, {"/Applications/Bar.app", "a.c", "Bar", std::nullopt, now});
    Handoff::discard(root, "/Applications/Foo.app/", now);
    EXPECT_EQ(pendingPaths(now), (std::vector<std::string>{"/Applications/Bar.app"}));
    Handoff::clearPending(root);
    EXPECT_FALSE(fs::exists(pending()));
    // Clearing a folder that is already gone must pass quietly; an exception here would fail the
    // test.
    Handoff::clearPending(root);
}

TEST_F(HandoffTest, IgnoreListHoldsAPathForTenMinutes) {
    // The same path twice in one call is accepted. The entry lasts 600 seconds, end excluded:
    // ignored at 599, no longer at 600.
    Handoff::ignore(root, {"/Applications/Foo.app", "/Applications/Foo.app"}, now);
    EXPECT_TRUE(Handoff::isIgnored(root, "/Applications/Foo.app", now + 599s));
    EXPECT_FALSE(Handoff::isIgnored(root, "/Applications/Foo.app", now + 600s));
    EXPECT_FALSE(Handoff::isIgnored(root, "/Applications/Foo.app/", now)) << "compared exactly";

    // Ignoring again restarts the time: 300 + 600 = 900, so 899 is still covered although the
    // first entry would have ended at 600.
    Handoff::ignore(root, {"/Applications/Foo.app"}, now + 300s);
    EXPECT_TRUE(Handoff::isIgnored(root, "/Applications/Foo.app", now + 899s));
    Handoff::ignore(root, {"/Applications/Bar.app"}, now + 1000s);
    // The expired entry is dropped: one entry left for Bar.
    std::ifstream file(Handoff::ignoreFile(root));
    // The raw text is searched because isIgnored answers false for an expired entry whether or not
    // it is still stored.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("Foo"), std::string::npos) << text;
    EXPECT_TRUE(Handoff::isIgnored(root, "/Applications/Bar.app", now + 1001s));
}

// Unlike ignore, which stores paths for exact comparison, ignoreBundles standardizes them first,
// so the lookups here use the plain spelling.
TEST_F(HandoffTest, BundlesAboutToBeRemovedAreIgnoredByTheirStandardizedPaths) {
    Handoff::ignoreBundles(root, {"/Applications/Foo.app/", "/Applications/./Bar.app"}, now);
    EXPECT_TRUE(Handoff::isIgnored(root, "/Applications/Foo.app", now + 1s));
    EXPECT_TRUE(Handoff::isIgnored(root, "/Applications/Bar.app", now + 1s));
}

TEST_F(HandoffTest, UnreadableIgnoreListReadsEmptyAndIsOverwritten) {
    fs::create_directories(root);
    // Well-formed JSON with a number where the path belongs: the list must read as empty and not
    // block the next write.
    std::ofstream(Handoff::ignoreFile(root)) << "[{\"path\":1}]";
    EXPECT_FALSE(Handoff::isIgnored(root, "/A.app", now));
    Handoff::ignore(root, {"/A.app"}, now);
    EXPECT_TRUE(Handoff::isIgnored(root, "/A.app", now));
}

TEST(RemovedAppHandoff, BundleLayoutAndLaunch) {
    EXPECT_EQ(Handoff::agentExecutable("/Applications/Brisklet.app"),
              fs::path("/Applications/Brisklet.app/Contents/MacOS/local.vantorel.watch"));
    EXPECT_EQ(Handoff::applicationExecutable("/Applications/Brisklet.app"),
              fs::path("/Applications/Brisklet.app/Contents/MacOS/Vantorel"));
    EXPECT_EQ(Handoff::launchArguments(), (std::vector<std::string>{"-removedApps.launchedForReview", "YES"}));
    // The file number may be absent, and a date of 0 is the reference date itself, not a missing
    // one. In the two records below, a bad optional value rejects the whole record instead of
    // being skipped.
    const auto record = Handoff::decode(R"({"path":"/A.app","bundleID":"a.b","name":"A","removedAt":0})");
    ASSERT_TRUE(record);
    EXPECT_EQ(secondsSinceReferenceDate(*record->removedAt), 0.0);
    EXPECT_FALSE(Handoff::decode(R"({"path":"/A.app","bundleID":"a.b","name":"A","fileNumber":-1})"));
    EXPECT_FALSE(Handoff::decode(R"({"path":"/A.app","bundleID":"a.b","name":"A","removedAt":"today"})"));
}

}  // namespace
