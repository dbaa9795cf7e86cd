/*
 * Checks the text form of a scan snapshot through encodeLastScan and decodeLastScan: what is
 * written, what is read back, and what is refused. Most tests build a snapshot, encode it and
 * compare the decoded result with the original, so snapshot equality carries much of the checking.
 * Others edit the encoded text before decoding, which ties them to the writer's exact spelling and
 * member order. The later tests use thousands of rows, reordered members and awkward texts to
 * exercise a reader that splits rows into stretches before parsing them. Two tests also pass the
 * decoded snapshot on to restoreLastScanRows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "Services/LastScan/LastScanSnapshot.h"
#include "Services/LastScan/SavedRows.h"

using namespace vantorel;

namespace {

// The last member is the reinstall command, left absent here. The tool row in everyKindOfRow sets
// it afterwards, so both the present and the absent form go through the round trip.
SavedSafety safety(SafetyLevel level = SafetyLevel::safe) {
    return {level, "Safe to Clean", "Rebuilt on demand.", "Nothing to do.", std::nullopt};
}

// One row of every kind, every optional member set, with the awkward values:
// the largest size, a fractional date before 2001, a path with a space and a
// letter outside ASCII.
LastScanSnapshot everyKindOfRow() {
    LastScanSnapshot snapshot;
    snapshot.appBuild = "1.0.0+abc/def";
    const std::filesystem::path odd = "/Users/tester/Library/Caches/Café Cache";
    // The same odd path is given twice, as a path and as plain text, because the two are written
    // differently: the first as a percent-encoded file URL, the second as it stands.
    snapshot.appCaches =
        SavedSection<SavedCacheItem>{-12345.678,
                                     {{"com.example.cache",
                                       {{odd, odd.string(), std::numeric_limits<int64_t>::max(), -0.25, "Café Cache"}},
                                       "Example",
                                       safety(),
                                       "notApplicable",
                                       "unknown"}}};
    SavedDevTool tool{"npm", "npm", {"/Users/tester/.npm"},      {"/Users/tester/.npm"}, 0, {{"/Users/tester/.npm", 0}},
                      1.5,   true,  safety(SafetyLevel::medium), "reinstallable"};
    tool.safety.reinstallCommand = "npm install";
    snapshot.devTools = SavedSection<SavedDevTool>{2, {tool}};
    snapshot.simulators = SavedSection<SavedSimulatorDevice>{3,
                                                             {{"0A1B2C3D-4E5F-6789-ABCD-EF0123456789", "iPhone", "17.0",
                                                               false, 4.5, 99, "/Users/tester/Devices/A", safety()}}};
    snapshot.runtimes =
        SavedSection<SavedSimulatorRuntime>{4,
                                            {{"rt-1", "com.apple.iOS-17", "iOS", "17.0", "21A", "Disk Image", "Ready",
                                              7, 8.25, 2, "/Library/Runtimes/A", safety(SafetyLevel::unknown)}}};
    // The text "nonsense" sits beside "node" to show that a list of kinds may hold a name nobody
    // knows. The round trip must bring it back unchanged rather than drop it or fail.
    snapshot.projects =
        SavedSection<SavedProjectGroup>{5,
                                        {{"web",
                                          "/Users/tester/web",
                                          {"node", "nonsense"},
                                          {{"node_modules", "/Users/tester/web/node_modules", "/Users/tester/web", 10,
                                            6, safety(), "reinstallable", "dirty", "usedRecently"}}}}};
    snapshot.apps = SavedSection<SavedInstalledApp>{
        6, {{"Notes", "/Applications/Notes.app", "com.example.notes", 11, 7.5, "notes", "/opt/homebrew", 12}}};
    snapshot.leftovers = SavedSection<SavedLeftover>{7,
                                                     {{"/Users/tester/Library/Application Support/Gone",
                                                       13,
                                                       "applicationSupport",
                                                       safety(),
                                                       "libraryCrossEvidence",
                                                       "Other",
                                                       8,
                                                       {"com.example.gone"}}}};
    return snapshot;
}

// The slash in the build is deliberate: a JSON writer may put a backslash before it, and the exact
// text expected from this snapshot shows that ours does not.
LastScanSnapshot emptySnapshot() {
    LastScanSnapshot snapshot;
    snapshot.appBuild = "b/1";
    return snapshot;
}

}  // namespace

TEST(LastScanFormat, EmptySnapshotIsExactlyVersionAndBuildWithThePlainSlash) {
    const auto written = encodeLastScan(emptySnapshot());
    ASSERT_TRUE(written);
    // Sections that are absent leave no member at all, not even a null. The whole text is
    // compared, so a new member that is written unconditionally, or a changed member order, fails
    // here first.
    EXPECT_EQ(*written, R"({"version":1,"appBuild":"b/1"})");
    EXPECT_EQ(decodeLastScan(*written), emptySnapshot());
}

TEST(LastScanFormat, EveryKindOfRowReadsBackEqual) {
    const auto snapshot = everyKindOfRow();
    const auto written = encodeLastScan(snapshot);
    ASSERT_TRUE(written);
    EXPECT_EQ(decodeLastScan(*written), snapshot);

    // A space and a letter outside ASCII are encoded in URLs only.
    EXPECT_NE(written->find(R"("path":"file:///Users/tester/Library/Caches/Caf%C3%A9%20Cache")"), std::string::npos);
    EXPECT_NE(written->find(R"("standardizedPath":"/Users/tester/Library/Caches/Café Cache")"), std::string::npos);
    // The largest 64-bit size must appear digit for digit. A detour through a double would round
    // it to 9223372036854775808, which no longer fits and which the reader refuses.
    EXPECT_NE(written->find("9223372036854775807"), std::string::npos);
    EXPECT_EQ(written->find("\\/"), std::string::npos);
}

// A section that was scanned and found nothing differs from one that was never scanned. The first
// must come back as a present section with zero rows, the second as no section.
TEST(LastScanFormat, PresentEmptySectionsStayPresentAndNullReadsAsAbsent) {
    auto snapshot = emptySnapshot();
    snapshot.devTools = SavedSection<SavedDevTool>{1, {}};
    const auto roundTrip = decodeLastScan(*encodeLastScan(snapshot));
    ASSERT_TRUE(roundTrip);
    ASSERT_TRUE(roundTrip->devTools);
    EXPECT_TRUE(roundTrip->devTools->rows.empty());
    EXPECT_FALSE(roundTrip->appCaches);

    // Null members and members of no field read as absent; escaped slashes
    // and whitespace are accepted.
    const auto read = decodeLastScan(R"( {"version":1, "appBuild":"b\/1", "extra":[1], "apps":{"savedAt":2,"rows":[
        {"name":"Notes","bundleURL":"file:///Applications/Notes.app","bundleID":null,"bundleSizeBytes":3,
         "lastOpened":null,"caskToken":null,"caskPrefix":null,"removableBytes":null,"more":true}]},
        "leftovers":null} )");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->appBuild, "b/1");
    ASSERT_TRUE(read->apps);
    // The file URL has become a plain path, the five null members are absent values, and the
    // unknown member "more" has left no trace. The size 3 is the one number that survives.
    EXPECT_EQ(read->apps->rows,
              (std::vector<SavedInstalledApp>{{"Notes", "/Applications/Notes.app", std::nullopt, 3, std::nullopt,
                                               std::nullopt, std::nullopt, std::nullopt}}));
    EXPECT_FALSE(read->leftovers);
}

// Decoding is all or nothing: a single wrong value yields no snapshot, never one with the faulty
// row or section left out. Each case makes one edit to a text that is known to read.
TEST(LastScanFormat, OneBadValueAnywhereMakesTheWholeFileUnreadable) {
    const std::string good = *encodeLastScan(everyKindOfRow());
    // Without this check every refusal below could come from a text that was unreadable to begin
    // with.
    ASSERT_TRUE(decodeLastScan(good));
    // The name goes into the failure message; the other two texts are what to look for in the good
    // file and what to put in its place. An empty replacement removes the member.
    struct Case {
        const char* name;
        std::string from;
        std::string to;
    };
    // The searched texts must match the writer's output exactly, without spaces. Some pick their
    // place by a value: "savedAt":6 belongs to the apps section of everyKindOfRow, and
    // "sizeBytes":10 to its project artifact. The run }]}} closes the last row, its array, its
    // section and the whole object, so text added after it lies outside the object. Changing a
    // number in the fixture can therefore break a case here.
    const Case cases[] = {
        {"a location without folderName", R"(,"folderName":"Café Cache")", ""},
        {"a level in another letter case", R"("level":"safe")", R"("level":"Safe")"},
        {"a tool without its definition key", R"("definitionKey":"npm",)", ""},
        {"a size with a fraction", R"("sizeBytes":10,)", R"("sizeBytes":10.5,)"},
        {"a device id that is no UUID", "0A1B2C3D-4E5F-6789-ABCD-EF0123456789", "not-a-uuid"},
        {"an empty URL", R"("bundleURL":"file:///Applications/Notes.app")", R"("bundleURL":"")"},
        {"a number where a flag belongs", R"("isAvailable":false)", R"("isAvailable":0)"},
        {"rows that are no array", R"("rows":[{"name")", R"("rows":{"x":[{"name")"},
        {"a version that is text", R"("version":1)", R"("version":"1")"},
        {"a size beyond 64 bits", "9223372036854775807", "9223372036854775808"},
        {"something after the object", R"(}]}})", R"(}]}} x)"},
        {"a second object", R"(}]}})", R"(}]}}{})"},
        {"a row that is no object", R"("rows":[{"name")", R"("rows":[1,{"name")"},
        {"rows that are null", R"("rows":[{"name")", R"("rows":null,"x":[{"name")"},
        {"a save date that is null", R"("savedAt":6,)", R"("savedAt":null,)"},
        {"a section without its date", R"("savedAt":6,)", ""},
        {"a row with a bracket too many", R"("isAvailable":false)", R"("isAvailable":false]])"},
        {"a malformed member nobody reads", R"({"version":1,)", R"({"extra":[1,],"version":1,)"},
        {"a build that is no text", R"("appBuild":"1.0.0+abc/def")", R"("appBuild":1)"},
        {"no build", R"("appBuild":"1.0.0+abc/def",)", ""},
        {"a key that is not closed", R"({"version":1,)", R"({"version:1,)"},
        {"a version named twice", R"({"version":1,)", R"({"version":1,"version":1,)"},
        {"a section named twice", R"({"version":1,)", R"({"version":1,"devTools":{"savedAt":1,"rows":[]},)"},
        {"a null section named again", R"({"version":1,)", R"({"version":1,"devTools":null,)"},
        {"rows named twice in a section", R"("savedAt":6,)", R"("savedAt":6,"rows":[],)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto broken = good;
        const auto at = broken.find(c.from);
        // A case whose text is no longer found would leave the file intact and test nothing, so it
        // stops the test here instead of passing a meaningless position to replace.
        ASSERT_NE(at, std::string::npos);
        // Only the first match is changed, and on a fresh copy, so no case carries over the damage
        // of the one before it.
        broken.replace(at, c.from.size(), c.to);
        EXPECT_FALSE(decodeLastScan(broken));
    }
    // An array is valid JSON but not the object a snapshot needs, so it is refused like plain text
    // and like no text at all.
    EXPECT_FALSE(decodeLastScan("[]"));
    EXPECT_FALSE(decodeLastScan("not json"));
    EXPECT_FALSE(decodeLastScan(""));
}

// The safety level is held to its known names, as the refused "Safe" above shows, while category,
// kind and git status are kept as free text. The version number is likewise carried through: 2 is
// read and returned as 2, and judging it is not the decoder's task.
TEST(LastScanFormat, UnknownNamesOfOtherEnumerationsAndOtherVersionsStillRead) {
    auto snapshot = everyKindOfRow();
    snapshot.version = 2;
    snapshot.leftovers->rows[0].category = "somethingNew";
    snapshot.projects->rows[0].artifacts[0].kind = "future-kind";
    snapshot.appCaches->rows[0].gitStatus = "detached";
    EXPECT_EQ(decodeLastScan(*encodeLastScan(snapshot)), snapshot);
}

TEST(LastScanFormat, TextsThatAreNotUTF8KeepTheFileReadable) {
    auto snapshot = everyKindOfRow();
    // The bytes FF and FE can never occur in UTF-8, while the control character 01 is legal text
    // that JSON must escape.
    snapshot.appCaches->rows[0].locations[0].folderName = "bad\xff\xfe name\x01";
    const auto read = decodeLastScan(*encodeLastScan(snapshot));
    ASSERT_TRUE(read);
    // Each invalid byte turns into one replacement character, EF BF BD, so two bad bytes give two
    // of them. The control character comes back as itself. The name is altered, but the rest of
    // the file stays readable.
    EXPECT_EQ(read->appCaches->rows[0].locations[0].folderName, "bad\xEF\xBF\xBD\xEF\xBF\xBD name\x01");
}

// JSON has no notation for infinity, so the encoder returns nothing for the whole snapshot instead
// of leaving out the one section whose date cannot be written.
TEST(LastScanFormat, ADateThatIsNoNumberWritesNothing) {
    auto snapshot = everyKindOfRow();
    snapshot.devTools->savedAt = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(encodeLastScan(snapshot));
}

// Only a missing version becomes "unknown". An empty or padded one is passed on untouched, since
// trimming would make two different stamps look equal.
TEST(LastScanFormat, BuildStampIsTheBundleVersionOrUnknown) {
    EXPECT_EQ(LastScanSnapshot::currentAppBuild(std::nullopt), "unknown");
    EXPECT_EQ(LastScanSnapshot::currentAppBuild(std::string()), "");
    EXPECT_EQ(LastScanSnapshot::currentAppBuild(std::string(" 42 ")), " 42 ");
    EXPECT_FALSE(LastScanSnapshot::currentAppBuild().empty());
}

TEST(LastScanFormat, SectionNamesAreTheMemberNames) {
    // Walking the list of sections means a section added to it is checked without touching this
    // test. The name must lead back to the same section, and the lookup is sensitive to case.
    for (auto section : allLastScanSections) {
        const auto name = rawValue(section);
        EXPECT_EQ(lastScanSectionFromRawValue(name), section);
    }
    EXPECT_EQ(rawValue(LastScanSection::appCaches), "appCaches");
    EXPECT_EQ(lastScanSectionFromRawValue("AppCaches"), std::nullopt);
}

namespace {

// A snapshot of `count` cache rows, "App 0" onwards, saved at `savedAt`:
// enough rows for several stretches.
LastScanSnapshot withCacheRows(int count, double savedAt) {
    LastScanSnapshot snapshot = emptySnapshot();
    auto& caches = snapshot.appCaches.emplace();
    caches.savedAt = savedAt;
    for (int i = 0; i < count; ++i) {
        const std::filesystem::path folder = "/Users/tester/Library/Caches/app" + std::to_string(i);
        // The index goes into the path, the size and the app name, so no two rows are equal and a
        // single swapped pair makes the snapshot comparison fail.
        caches.rows.push_back({std::nullopt,
                               {{folder, folder.string(), i, 0, folder.filename().string()}},
                               "App " + std::to_string(i),
                               safety(),
                               "notApplicable",
                               "unknown"});
    }
    return snapshot;
}

}  // namespace

// Long sections are read in stretches on several threads: the rows keep
// their order, and one bad row in any stretch still fails the whole file.
TEST(LastScanFormat, LongSectionsReadInOrderAndFailWhole) {
    const auto snapshot = withCacheRows(5'000, 1);
    const std::string good = *encodeLastScan(snapshot);
    const auto read = decodeLastScan(good);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, snapshot);

    // The order must also survive the step from saved rows to restored findings, which gets only
    // the section asked for.
    const auto rows = restoreLastScanRows(*read, {LastScanSection::appCaches});
    ASSERT_EQ(rows.cacheItems.size(), 5'000u);
    // A sample is enough here because the full comparison was made above. Steps of 997 look at
    // rows 0, 997, 1994, 2991, 3988 and 4985, from the first to near the last.
    for (std::size_t i = 0; i < rows.cacheItems.size(); i += 997)
        EXPECT_EQ(rows.cacheItems[i].appName, "App " + std::to_string(i));

    auto broken = good;
    // The fault is put in the very last row, so every earlier row is good and the failure has to
    // reach the result from the end of the section.
    const std::string last = R"("appName":"App 4999")";
    broken.replace(broken.find(last), last.size(), R"("appName":4999)");
    EXPECT_FALSE(decodeLastScan(broken));
}

// Rows are read while the rest of the file is still being outlined; a file
// whose header and dates come after the rows is read all the same.
TEST(LastScanFormat, MembersInAnyOrderRead) {
    auto snapshot = withCacheRows(4'500, 7);
    snapshot.apps = everyKindOfRow().apps;
    const std::string written = *encodeLastScan(snapshot);
    // Returns what lies after the first text and before the next occurrence of the second, leaving
    // both out. Callers add back the closing brackets that the second text took away.
    const auto between = [&](const std::string& from, const std::string& to) {
        const auto begin = written.find(from) + from.size();
        return written.substr(begin, written.find(to, begin) - begin);
    };
    // Apps follow the caches directly because no other section is set. The cut therefore falls
    // before the bracket that ends the rows, and that bracket is put back to make a complete
    // array.
    const auto cacheRows = between(R"("appCaches":{"savedAt":7,"rows":)", R"(]},"apps")") + "]";
    const auto apps = between(R"("apps":)", "}]}") + "}]}";
    // Everything is turned round: apps before caches, the rows before their date, and build and
    // version at the end. The build can be pasted in raw because "b/1" holds nothing that needs
    // escaping.
    const auto reordered = R"({"apps":)" + apps + R"(,"appCaches":{"rows":)" + cacheRows +
                           R"(,"savedAt":7},"appBuild":")" + snapshot.appBuild + R"(","version":1})";
    // If the cuts had reproduced the original order, the comparison below would prove nothing.
    ASSERT_NE(reordered, written);
    EXPECT_EQ(decodeLastScan(reordered), snapshot);
}

// Rows of one scan share a few verdicts: equal safety texts read from one
// stretch of rows come back as one shared text, whatever row or artifact
// they are in, while different texts stay apart.
TEST(LastScanFormat, EqualSafetyTextsReadFromOneStretchAreShared) {
    LastScanSnapshot snapshot = emptySnapshot();
    // Each row's texts are made apart, so only the reader can make them share.
    const auto verdict = [](int which) {
        return SavedSafety{SafetyLevel::safe, "Safe to Clean " + std::to_string(which),
                           std::string("Rebuilt on demand."), std::string(), std::nullopt};
    };
    auto& caches = snapshot.appCaches.emplace();
    caches.savedAt = 1;
    // The rows get verdicts 0, 1, 0, 1: rows 0 and 2 should share a headline, as should 1 and 3,
    // while 0 and 1 must not.
    for (int i = 0; i < 4; ++i) {
        const std::filesystem::path folder = "/Users/tester/Library/Caches/app" + std::to_string(i);
        caches.rows.push_back({std::nullopt,
                               {{folder, folder.string(), i, 0, folder.filename().string()}},
                               "App",
                               verdict(i % 2),
                               "notApplicable",
                               "unknown"});
    }
    auto& projects = snapshot.projects.emplace();
    projects.savedAt = 2;
    SavedProjectGroup group{"web", "/Users/tester/web", {"node"}, {}};
    // Both artifacts lie in one project row and have the same verdict, which shows that sharing
    // reaches into nested lists and not just from row to row.
    for (const char* artifact : {"node_modules", "dist"})
        group.artifacts.push_back({artifact, std::string("/Users/tester/web/") + artifact, "/Users/tester/web", 1, 1,
                                   verdict(0), "reinstallable", "clean", std::nullopt});
    projects.rows = {group};

    const auto read = decodeLastScan(*encodeLastScan(snapshot));
    ASSERT_TRUE(read);
    // Sharing must not change any value, so equality is checked first. The checks after it are
    // about the identity of the texts, which equality alone would not reveal.
    EXPECT_EQ(*read, snapshot);

    const auto& rows = read->appCaches->rows;
    EXPECT_TRUE(rows[0].safety.headline.sharesWith(rows[2].safety.headline));
    EXPECT_TRUE(rows[1].safety.headline.sharesWith(rows[3].safety.headline));
    EXPECT_FALSE(rows[0].safety.headline.sharesWith(rows[1].safety.headline));
    for (const auto& row : rows) EXPECT_TRUE(row.safety.explanation.sharesWith(rows[0].safety.explanation));
    const auto& artifacts = read->projects->rows[0].artifacts;
    EXPECT_TRUE(artifacts[0].safety.headline.sharesWith(artifacts[1].safety.headline));

    // Restoring the findings hands the same texts on without copying them.
    const auto restored = restoreLastScanRows(*read, {LastScanSection::appCaches});
    ASSERT_EQ(restored.cacheItems.size(), rows.size());
    EXPECT_TRUE(restored.cacheItems[0].safetyInfo.headline.sharesWith(restored.cacheItems[2].safetyInfo.headline));
    EXPECT_TRUE(restored.cacheItems[0].safetyInfo.headline.sharesWith(rows[0].safety.headline));
}

// The first pass finds rows by their brackets without parsing them: texts
// holding brackets, quotes and backslashes must not mislead it.
TEST(LastScanFormat, TextsWithBracketsQuotesAndBackslashesReadBack) {
    auto snapshot = everyKindOfRow();
    // The text ends in a backslash, which is written as two. The quote after them closes the
    // string, and a scan that looked only at the one byte before it would take it for an escaped
    // quote.
    snapshot.appBuild = R"(1.0 "beta" {x} \)";
    snapshot.appCaches->rows[0].appName = R"(a "quoted" {brace} [list] \ ends with \)";
    snapshot.devTools->rows[0].toolName = R"(}]"\\)";
    // The value is a backslash and a quote, written as three backslashes and a quote. An odd run
    // before a quote means the quote belongs to the text; after an even run it ends the string.
    snapshot.apps->rows[0].name = "\\\"";
    const auto written = encodeLastScan(snapshot);
    ASSERT_TRUE(written);
    EXPECT_EQ(decodeLastScan(*written), snapshot);
}

// The first pass looks at the bytes a block at a time: brackets, quotes and
// backslashes at every position of a block, strings running from one block
// into the next and an escape split across two blocks must not mislead it.
// The row after the tricky one reads back only when the tricky one's end was
// found.
TEST(LastScanFormat, TrickyTextsReadBackWhereverTheyFallInTheFile) {
    const std::string_view tricky[] = {
        R"(}]}}{[)",    R"(a "quoted" {brace} \)",
        R"(\\\"}]\\)",  R"(\)",
        R"(""{"":[]})", R"(one " and then }]{[ with no escape after it)",
    };
    auto snapshot = everyKindOfRow();
    auto& rows = snapshot.appCaches->rows;
    // This must be a copy. The loop appends to the same vector, which may move its rows and leave
    // a reference to the first one dangling.
    const auto plain = rows[0];
    for (std::size_t kind = 0; kind < std::size(tricky); ++kind) {
        const auto text = std::string(tricky[kind]);
        // A block is 64 bytes: every position within one, and then some.
        for (std::size_t pad = 0; pad < 70; ++pad) {
            auto row = plain;
            // The leading x characters push the tricky text one byte further with each row, and
            // zero to four closing braces follow it, so a string end found too early would meet
            // brackets that look real.
            row.appName = std::string(pad, 'x') + text + std::string(pad % 5, '}');
            // Zero, one or two trailing backslashes become zero, two or four in the file, just
            // before the closing quote.
            row.locations[0].folderName = text + std::string(kind % 3, '\\');
            rows.push_back(std::move(row));
        }
    }
    // The last tricky row needs an ordinary row after it as well, to show that its end was found.
    rows.push_back(plain);
    const auto written = encodeLastScan(snapshot);
    ASSERT_TRUE(written);
    const auto read = decodeLastScan(*written);
    ASSERT_TRUE(read);
    // Six texts at 70 offsets, with the first and the last row, make 422 rows. The count is
    // checked before indexing, and rows are compared singly so that a failure names its row.
    ASSERT_EQ(read->appCaches->rows.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(read->appCaches->rows[i], rows[i]) << "row " << i;
    EXPECT_EQ(*read, snapshot);
}

TEST(LastScanFormat, AFileCutAnywhereIsUnreadableAndSpacingIsAccepted) {
    // Every length from zero to one byte short of the whole is tried, so even a file that lacks
    // nothing but its final brace must be refused.
    const std::string good = *encodeLastScan(everyKindOfRow());
    // A file cut anywhere never reads as a shorter one.
    for (std::size_t length = 0; length < good.size(); ++length)
        ASSERT_FALSE(decodeLastScan(std::string_view(good).substr(0, length))) << "cut at " << length;
    // Escaped member names and whitespace between rows are still JSON.
    auto spaced = good;
    spaced.replace(spaced.find(R"("version")"), 9, R"("\u0076ersion")");
    for (std::size_t at = 0; (at = spaced.find("},{", at)) != std::string::npos; at += 5)
        spaced.replace(at, 3, "} ,\n{");
    EXPECT_EQ(decodeLastScan(spaced), everyKindOfRow());
}
