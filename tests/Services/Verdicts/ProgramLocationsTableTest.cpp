/*
 * Holds the table of program locations to the parts that rely on it. One test walks the rows and
 * asks the explanation database and the tier list for each name that can become a finding; another
 * goes the opposite way, from a list of Mac folders to the rows. The rest pin single lookups:
 * cache folder names, desktop entries and the folders that must never be deleted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Platform/ProgramLocations.h"
#include "Services/Verdicts/ExplanationDatabase.h"
#include "Services/Verdicts/SafetyTierList.h"
#include "support/TempHome.h"

using namespace vantorel;

namespace {

namespace PL = ProgramLocations;

TEST(ProgramLocationsTable, EveryRowThatFeedsAFindingIsExplainedByTheDatabaseOrTheTierList) {
    for (const auto& row : PL::rows()) {
        // Protected rows name what they keep, and apps' desktop entries what
        // to open: never a finding.
        if (row.kind == PL::Kind::protectedPlace || row.kind == PL::Kind::neverDelete ||
            row.kind == PL::Kind::appDesktopEntry)
            continue;
        const std::string name(row.program);
        // Either source is enough. The tier list is asked with no path, so a row's program name
        // has to be rated by the name rules alone.
        const bool explained = ExplanationDatabase::definitionKey(name).has_value() ||
                               SafetyTierList::evaluate(name, std::nullopt).has_value();
        EXPECT_TRUE(explained) << name;
    }
    // This is the key that cacheHomeExplanation gives for the folder "thumbnails", so the database
    // must have an entry under it.
    const auto* thumbnails = ExplanationDatabase::matchBundledDatabase("thumbnail-cache");
    ASSERT_NE(thumbnails, nullptr);
    EXPECT_EQ(ExplanationDatabase::safetyInfo(*thumbnails).headline, "Thumbnail Cache");
    EXPECT_EQ(ExplanationDatabase::safetyInfo(*thumbnails).level, SafetyLevel::safe);
}

TEST(ProgramLocationsTable, EveryMacPlaceTheJunkScanReadsHasALinuxRowOrIsListedAsNoneHere) {
    const std::string_view scannedMacPlaces[] = {
        "Library/Caches",
        "Library/Application Support",
        "Library/Containers",
        "Library/Group Containers",
        "Library/Logs",
        "Library/Logs/DiagnosticReports",
        "Library/Application Support/Adobe",
        "Library/Caches/com.spotify.client",
        "Applications",
    };
    for (const auto place : scannedMacPlaces) {
        const auto& none = PL::noneHere();
        const bool hasRow = std::any_of(PL::rows().begin(), PL::rows().end(), [&](const PL::Row& row) {
            // A row counts if it has a Linux path and its Mac path is the place itself or lies
            // below it. The added slash keeps the match to whole components: a row for
            // "Library/Logs/DiagnosticReports" also serves "Library/Logs", but one for
            // "Library/LogsOld" would not.
            return !row.linux.empty() && (row.mac == place || row.mac.starts_with(std::string(place) + "/"));
        });
        const bool listedNone = std::find(none.begin(), none.end(), place) != none.end();
        EXPECT_TRUE(hasRow || listedNone) << place;
    }
}

TEST(ProgramLocationsTable, KnownNamesAreTheOnlyCacheHomeEntriesAndFirefoxKeepsItsProfile) {
    // The answer is a database key, not the folder's name, so a beta channel shares the key of its
    // browser.
    EXPECT_EQ(PL::cacheHomeExplanation("google-chrome-beta"), "chrome");
    EXPECT_EQ(PL::cacheHomeExplanation("thumbnails"), "thumbnail-cache");
    EXPECT_FALSE(PL::cacheHomeExplanation("JetBrains"));  // holds the local history
    EXPECT_FALSE(PL::cacheHomeExplanation("spotify"));    // may hold offline music
    EXPECT_EQ(PL::browserOfDesktopEntry("firefox-esr.desktop"), "firefox");
    fixtures::TempHome home;
    // The rows are resolved against the temporary home's roots, which is why the results can be
    // compared with full paths built by home.path.
    const auto neverDelete = PL::linuxPaths(PL::Kind::neverDelete, home.roots());
    EXPECT_NE(std::find(neverDelete.begin(), neverDelete.end(), home.path(".mozilla")), neverDelete.end());
    EXPECT_NE(std::find(neverDelete.begin(), neverDelete.end(), home.path(".config/mozilla")), neverDelete.end());
}

TEST(ProgramLocationsTable, AppsTheDiskMapOpensAreFoundByTheirDesktopEntriesAndAreNoBrowsers) {
    // The vector comparison fixes the order of the entries as well as their names.
    EXPECT_EQ(PL::appDesktopEntries("com.valvesoftware.steam"),
              (std::vector<std::string>{"steam.desktop", "com.valvesoftware.Steam.desktop"}));
    EXPECT_EQ(PL::appDesktopEntries("com.docker.docker"), std::vector<std::string>{"docker-desktop.desktop"});
    EXPECT_TRUE(PL::appDesktopEntries("com.example.unknown").empty());
    EXPECT_FALSE(PL::browserOfDesktopEntry("steam.desktop").has_value());
    EXPECT_EQ(PL::browserOfDesktopEntry("chromium.desktop"), "chromium");
}

}  // namespace
