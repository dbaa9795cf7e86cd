/*
 * Tests how DefinitionCacheGrouper::group() folds findings that share a definition key into one
 * row. The helpers build CacheItem findings from paths and sizes, a test passes a list of them in,
 * and the expectations read back the folders, size, verdict, title and states of the rows.
 * Verdicts have three sources that the tests set against each other: the findings' own SafetyInfo,
 * the bundled database record for the key, and the user's overrides. Overrides are read from a
 * support file, which has to be written and followed by relaunch() before group() runs.
 */
#include <gtest/gtest.h>

#include "Services/Verdicts/DefinitionCacheGrouper.h"
#include "Services/Verdicts/ExplanationDatabase.h"
#include "StoreFiles.h"

using namespace vantorel;

namespace {

// "mail-downloads" is a record of level medium, "slack" one of level safe;
// "application-support:Foo" has no record.
const SafetyInfo kSafe{SafetyLevel::safe, "Safe Title", "safe text", "", std::nullopt};
// Each text differs from the one in kSafe, so comparing a whole SafetyInfo shows which candidate
// supplied the verdict, not just which level won.
const SafetyInfo kMedium{SafetyLevel::medium, "Medium Title", "medium text", "", std::nullopt};

// The day becomes a span of 24-hour days, so day 7 is 168 hours; only the order of two dates
// matters here, not the calendar day.
CacheLocation at(const char* path, int64_t size, int day = 1) {
    return CacheLocation{path, size, Date{std::chrono::hours{24 * day}}, "folder"};
}

CacheItem finding(std::optional<std::string> key, std::vector<CacheLocation> locations, std::string name,
                  SafetyInfo safety = kSafe, bool selected = false,
                  ReinstallSafetyStatus reinstall = ReinstallSafetyStatus::notApplicable,
                  GitWorktreeStatus git = GitWorktreeStatus::unknown) {
    // The key is optional only in the constructor that takes a single location. An unkeyed finding
    // therefore keeps just the first location, and the list must hold at least one.
    if (locations.size() == 1 || !key)
        return CacheItem(std::move(key), locations.front(), std::move(name), selected, std::move(safety), reinstall,
                         git);
    return CacheItem(*key, std::move(locations), std::move(name), selected, std::move(safety), reinstall, git);
}

std::vector<std::string> paths(const CacheItem& item) {
    std::vector<std::string> result;
    for (const auto& location : item.locations()) result.push_back(location.path.string());
    return result;
}

class DefinitionCacheGrouperTest : public fixtures::StoreFilesTest {
protected:
    // Writes one JSON object with an entry per path. The text starts as a lone brace, so a size
    // above 1 means an entry is already there and a comma is due. The relaunch makes the store
    // read the new file.
    void overrideLocations(std::initializer_list<std::pair<const char*, const char*>> overrides) {
        std::string text = "{";
        for (const auto& [path, tag] : overrides)
            text += (text.size() > 1 ? ", " : "") + fixtures::overrideJSON(path, tag);
        writeSupportFile(UserOverridesStore::fileName, text + "}");
        relaunch();
    }
};

TEST_F(DefinitionCacheGrouperTest, ALoneKeyedFindingWithOneFolderIsLeftAsItIs) {
    const auto item = finding("mail-downloads", {at("/m/a", 5)}, "Scanner Title", kSafe, true);
    // The key has a medium record, yet the row keeps its safe verdict and scanner title: with
    // nothing to merge, neither is looked up again.
    const auto rows = DefinitionCacheGrouper::group({item});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front(), item);
}

TEST_F(DefinitionCacheGrouperTest, FindingsSharingAKeyBecomeOneSelectedRowLargestFolderFirst) {
    // The last location is /foo/a spelled another way. The folder seen first keeps its size, so
    // the total is 30 + 10 = 40 and the 99 is not counted. One selected finding is enough to
    // select the row.
    const auto rows = DefinitionCacheGrouper::group({
        finding("application-support:Foo", {at("/foo/a", 10)}, "Foo Cache", kSafe, false),
        finding("application-support:Foo", {at("/foo/b", 30), at("/foo/x/../a", 99, 7)}, "Foo Cache", kSafe, true),
    });
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows.front();
    EXPECT_EQ(row.id(), "def:application-support:Foo");
    EXPECT_TRUE(row.isSelected);
    EXPECT_EQ(paths(row), (std::vector<std::string>{"/foo/b", "/foo/a"}));
    EXPECT_EQ(row.sizeBytes(), 40);
    EXPECT_EQ(row.standardizedPaths(), (std::vector<std::string>{"/foo/b", "/foo/a"}));
    // The title comes from the headline of the winning verdict, not from the name both findings
    // carry.
    EXPECT_EQ(row.appName, "Safe Title");
}

TEST_F(DefinitionCacheGrouperTest, TheMostCautiousVerdictWinsWithTheDatabaseTextsWhenTheyAgree) {
    // No record: the first medium candidate's own texts.
    auto rows = DefinitionCacheGrouper::group({
        finding("application-support:Foo", {at("/foo/a", 1)}, "A", kSafe),
        finding("application-support:Foo", {at("/foo/b", 1)}, "B", kMedium),
        finding("application-support:Foo", {at("/foo/c", 1)}, "C",
                SafetyInfo{SafetyLevel::medium, "Later", "", "", {}}),
    });
    ASSERT_EQ(rows.size(), 1u);
    // Two candidates are medium, and the earlier one in the input wins the tie.
    EXPECT_EQ(rows.front().safetyInfo, kMedium);
    EXPECT_EQ(rows.front().appName, "Medium Title");

    // A record of the same level: the database's own verdict.
    rows = DefinitionCacheGrouper::group({
        finding("mail-downloads", {at("/m/a", 1)}, "A", kSafe),
        finding("mail-downloads", {at("/m/b", 1)}, "B", kMedium),
    });
    const auto database = ExplanationDatabase::safetyInfo(*ExplanationDatabase::record("mail-downloads"));
    // The expectations below hold only while this record is medium, the level the findings merge
    // to, so a changed record stops the test here.
    ASSERT_EQ(database.level, SafetyLevel::medium);
    EXPECT_EQ(rows.front().safetyInfo, database);
    EXPECT_EQ(rows.front().appName, database.headline);
}

TEST_F(DefinitionCacheGrouperTest, AnOverrideDeepInsideTheRowCanMakeItNotSure) {
    // The overridden folder is the last of three in the second finding, so the merge has to check
    // each folder and not only the first of each finding.
    overrideLocations({{"/s/d", "danger"}});
    const auto rows = DefinitionCacheGrouper::group({
        finding("slack", {at("/s/a", 1)}, "First", kSafe),
        finding("slack", {at("/s/b", 1), at("/s/c", 1), at("/s/d", 1)}, "Second", kSafe),
    });
    ASSERT_EQ(rows.size(), 1u);
    // The tag "danger" reads as level unknown, and the headline is the name of the finding that
    // holds the overridden folder.
    EXPECT_EQ(rows.front().safetyInfo,
              (SafetyInfo{SafetyLevel::unknown, "Second", "You marked this as Not Sure.", "", std::nullopt}));
}

TEST_F(DefinitionCacheGrouperTest, AnOverrideOnTheFirstFolderKeepsItsOwnTextEvenWhenTheLevelsAgree) {
    overrideLocations({{"/s/a", "safe"}});
    const auto rows = DefinitionCacheGrouper::group({
        finding("slack", {at("/s/a", 1)}, "First", kSafe),
        finding("slack", {at("/s/b", 1)}, "Second", kSafe),
    });
    ASSERT_EQ(rows.front().safetyInfo.level, SafetyLevel::safe);
    // Findings, record and override are all safe here, so only the explanation shows that the
    // override was not replaced by the database's text.
    EXPECT_EQ(rows.front().safetyInfo.explanation, "You marked this as Safe to Clean.");
    EXPECT_EQ(rows.front().appName, "First");
}

TEST_F(DefinitionCacheGrouperTest, ReinstallAndGitStatesMergeToTheMostCautious) {
    using R = ReinstallSafetyStatus;
    using G = GitWorktreeStatus;
    struct Case {
        R a;
        R b;
        R reinstall;
        G gitA;
        G gitB;
        G git;
    };
    // Each row merges two findings: a missing lockfile outranks reinstallable, which outranks
    // notApplicable, while for git both unknown and dirty outrank clean.
    const Case cases[] = {
        {R::reinstallable, R::missingLockfile, R::missingLockfile, G::clean, G::unknown, G::unknown},
        {R::notApplicable, R::reinstallable, R::reinstallable, G::dirty, G::clean, G::dirty},
        {R::notApplicable, R::notApplicable, R::notApplicable, G::clean, G::clean, G::clean},
    };
    for (const auto& c : cases) {
        const auto rows = DefinitionCacheGrouper::group({
            finding("k", {at("/k/a", 1)}, "A", kSafe, false, c.a, c.gitA),
            finding("k", {at("/k/b", 1)}, "B", kSafe, false, c.b, c.gitB),
        });
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.front().reinstallSafety, c.reinstall);
        EXPECT_EQ(rows.front().gitStatus, c.git);
    }
}

TEST_F(DefinitionCacheGrouperTest, RowsComeLargestFirstWithUnkeyedFindingsBeforeMergedOnesOfEqualSize) {
    // The two "k" findings add up to 6 + 4 = 10, the same as "Ten", which creates the tie. Sorting
    // has to use the merged size, since neither part alone would come before or level with "Ten".
    const auto rows = DefinitionCacheGrouper::group({
        finding(std::nullopt, {at("/p/small", 5)}, "Small"),
        finding("k", {at("/k/a", 6)}, "K1"),
        finding(std::nullopt, {at("/p/ten", 10)}, "Ten"),
        finding("k", {at("/k/b", 4)}, "K2"),
        finding(std::nullopt, {at("/p/big", 50)}, "Big"),
    });
    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row.id());
    EXPECT_EQ(ids, (std::vector<std::string>{"path:/p/big", "path:/p/ten", "def:k", "path:/p/small"}));
}

}  // namespace
