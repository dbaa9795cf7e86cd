/*
 * Tests the steps from Trash folders to a size and a list of restored items. Folders are listed,
 * those with entries are measured in one call, the readings are combined into one, and that is
 * resolved to measured, inconclusive or denied. Separately, the record beside each entry tells its
 * origin, and two such lists taken at different times show what was put back. The measuring
 * function and the folder listing are passed in, so most cases need no real measurement.
 */
#include <gtest/gtest.h>

#include "Services/TrashStore/TrashReadings.h"
#include "support/TempHome.h"

namespace vantorel {
namespace {

using namespace TrashReadings;
using Kind = LocationReading::Kind;

TEST(TrashReadings, CombinesFolderReadings) {
    const auto counted = LocationReading::counted;
    const auto of = LocationReading::of;
    // Denial outranks failure, and failure outranks any count; both drop the entries already
    // counted. A missing folder adds nothing. One folder without a size makes the total unknown,
    // but its entries still count: 2 + 1 + 1 = 4.
    const struct {
        const char* name;
        std::vector<LocationReading> readings;
        TrashReading expected;
    } cases[] = {
        {"no folders", {}, {TrashReading::Listing::counted, 0, 0}},
        {"sums counted folders",
         {counted(2, 100), of(Kind::missing), counted(1, 50)},
         {TrashReading::Listing::counted, 3, 150}},
        {"one unmeasured folder leaves the total unknown",
         {counted(2, 100), counted(1, std::nullopt), counted(1, 5)},
         {TrashReading::Listing::counted, 4, std::nullopt}},
        {"denial wins over failure",
         {of(Kind::failed), counted(1, 9), of(Kind::permissionDenied)},
         {TrashReading::Listing::permissionDenied, 0, std::nullopt}},
        {"failure", {counted(1, 9), of(Kind::failed)}, {TrashReading::Listing::failed, 0, std::nullopt}},
        {"all missing", {of(Kind::missing), of(Kind::missing)}, {TrashReading::Listing::counted, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(combine(c.readings), c.expected) << c.name;
}

TEST(TrashReadings, ResolvesVerdictOfAReading) {
    using M = TrashMeasurement::Kind;
    // Zero bytes are believed only when there are no entries. Two entries with 0 bytes are
    // inconclusive, and so is a failed listing even though it carries a 0.
    const struct {
        TrashReading reading;
        TrashMeasurement expected;
    } cases[] = {
        {{TrashReading::Listing::permissionDenied, 0, std::nullopt}, {M::denied, 0}},
        {{TrashReading::Listing::counted, 3, std::nullopt}, {M::inconclusive, 0}},
        {{TrashReading::Listing::counted, 3, 4096}, {M::measured, 4096}},
        {{TrashReading::Listing::failed, 0, 0}, {M::inconclusive, 0}},
        {{TrashReading::Listing::counted, 2, 0}, {M::inconclusive, 0}},
        {{TrashReading::Listing::counted, 0, 0}, {M::measured, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(resolveMeasurement(c.reading), c.expected);
}

TEST(TrashReadings, ListsFoldersAndTellsMissingFromFailed) {
    fixtures::TempHome home;
    const auto folder = home.makeFolder(".local/share/Trash/files");
    home.writeFile(".local/share/Trash/files/.DS_Store", "x");
    home.writeFile(".local/share/Trash/files/a.txt", "x");
    const auto file = home.writeFile("plain", "x");

    const auto listed = listing(folder);
    EXPECT_EQ(listed.kind, LocationListing::Kind::entries);
    // Hidden files such as .DS_Store count as entries too, so a folder holding just one is not
    // empty.
    EXPECT_EQ(listed.entries.size(), 2u);
    EXPECT_EQ(listing(home.path("nowhere")).kind, LocationListing::Kind::missing);
    // A path below a plain file cannot exist and counts as missing. The file itself exists but
    // cannot be listed, which is a failure.
    EXPECT_EQ(listing(file / "below").kind, LocationListing::Kind::missing);
    EXPECT_EQ(listing(file).kind, LocationListing::Kind::failed);
    // The system reports a refusal in two ways, and both must lead to the denied state; an I/O
    // error must not.
    EXPECT_TRUE(isPermissionDenial(std::make_error_code(std::errc::permission_denied)));
    EXPECT_TRUE(isPermissionDenial(std::make_error_code(std::errc::operation_not_permitted)));
    EXPECT_FALSE(isPermissionDenial(std::make_error_code(std::errc::io_error)));
}

TEST(TrashReadings, MeasuresOnlyFoldersWithEntriesInOneCall) {
    fixtures::TempHome home;
    const auto full = home.makeFolder("TrashA");
    home.writeFile("TrashA/.DS_Store", "x");
    const auto empty = home.makeFolder("TrashB");
    const auto unmeasured = home.makeFolder("TrashC");
    home.writeFile("TrashC/f", "x");

    std::vector<std::vector<std::filesystem::path>> calls;
    const MeasureSizes measure = [&](const std::vector<std::filesystem::path>& folders) {
        calls.push_back(folders);
        // The answer names just the first folder, so any other folder that is measured comes back
        // without a size.
        return std::unordered_map<std::string, std::int64_t>{{full.string(), 4096}};
    };
    const auto reading = readTrash({full, empty, home.path("missing")}, measure);
    EXPECT_EQ(reading, (TrashReading{TrashReading::Listing::counted, 1, 4096}));
    ASSERT_EQ(calls.size(), 1u);
    // The empty and the missing folder are left out of the call, since their share is known to be
    // 0.
    EXPECT_EQ(calls[0], std::vector<std::filesystem::path>{full});

    // The unmeasured folder's entry is counted, giving 2, but the 4096 bytes are not passed off as
    // the total.
    EXPECT_EQ(readTrash({full, unmeasured}, measure), (TrashReading{TrashReading::Listing::counted, 2, std::nullopt}));
    calls.clear();
    // With nothing to measure, the result is a known 0 and the measuring function is not called at
    // all.
    EXPECT_EQ(readTrash({empty}, measure), (TrashReading{TrashReading::Listing::counted, 0, 0}));
    EXPECT_TRUE(calls.empty());
}

TEST(TrashReadings, TellsWhereEachEntryCameFromAndWhatWasPutBack) {
    fixtures::TempHome home;
    const auto files = home.makeFolder("Trash/files");
    home.makeFolder("Trash/info");
    // The space in the name checks that percent-encoding in the record is undone; the record below
    // spells it %20.
    const auto original = home.makeFolder("Library/Caches/Fire fox");
    home.writeFile("Trash/files/cache2", "x");
    home.writeFile(
        "Trash/info/cache2.trashinfo",
        "[Trash Info]\nPath=" + (original / "cache2").string().replace(original.string().find(' '), 1, "%20") +
            "\nDeletionDate=2026-01-02T03:04:05\n");
    home.writeFile("Trash/files/orphan", "x");
    // A volume's trash may record paths below the volume's top folder.
    const auto volumeFiles = home.makeFolder("volume/.Trash-0/files");
    home.makeFolder("volume/.Trash-0/info");
    home.writeFile("volume/.Trash-0/files/movie.mkv", "x");
    home.writeFile("volume/.Trash-0/info/movie.mkv.trashinfo", "[Trash Info]\nPath=Videos/movie.mkv\n");

    // The missing folder is skipped. The orphan has no record and is listed with an empty origin,
    // and the movie's relative path is resolved against the folder that holds .Trash-0.
    const auto listed = listOrigins({files, volumeFiles, home.path("missing/files")}, listing, {});
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed,
              (Origins{{(files / "cache2").string(), (original / "cache2").string()},
                       {(files / "orphan").string(), ""},
                       {(volumeFiles / "movie.mkv").string(), home.path("volume/Videos/movie.mkv").string()}}));
    // No list at all is returned in this case; an empty one would make every earlier entry look as
    // if it had left the Trash.
    EXPECT_FALSE(listOrigins({home.writeFile("plain", "x")}, listing, {})) << "a folder that cannot be listed";

    // The cache is put back; the orphan and the movie are emptied from the Trash.
    std::filesystem::rename(files / "cache2", original / "cache2");
    std::filesystem::remove(files / "orphan");
    std::filesystem::remove(volumeFiles / "movie.mkv");
    // The record of cache2 is still in the info folder, but the list follows the entries in files,
    // so it comes out empty.
    const auto now = listOrigins({files, volumeFiles}, listing, *listed);
    ASSERT_TRUE(now);
    EXPECT_TRUE(now->empty());
    // An entry counts as put back when it has left the Trash and something exists at its origin.
    // The movie's origin does not exist and the orphan has none, so cache2 alone remains.
    EXPECT_EQ(restoredOrigins(*listed, *now), std::vector<std::string>{(original / "cache2").string()});
    // The origin of cache2 exists by now, but an entry that is in both lists has not left the
    // Trash.
    EXPECT_TRUE(restoredOrigins(*listed, *listed).empty());
}

TEST(TrashReadings, DefaultMeasureSizesWithDu) {
    fixtures::TempHome home;
    const auto folder = home.makeFolder("Trash/files");
    home.writeFileOfSize("Trash/files/blob", 200'000);
    const auto reading = readTrash({folder}, defaultMeasureSizes);
    ASSERT_TRUE(reading.measuredBytes);
    // This is a lower bound because disk use is counted in whole blocks: with blocks of 4096
    // bytes, 200,000 bytes take 49 of them, or 200,704 bytes.
    EXPECT_GE(*reading.measuredBytes, 200'000);
    EXPECT_EQ(resolveMeasurement(reading).kind, TrashMeasurement::Kind::measured);
}

}  // namespace
}  // namespace vantorel
