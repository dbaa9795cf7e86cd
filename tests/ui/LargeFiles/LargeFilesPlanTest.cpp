/*
 * Checks the decisions behind the large-files tab without building any widgets: stored settings,
 * chips, sorting, selection, row menus, empty states and the trash sheet's texts. Most tab tests
 * put files, a duplicate index, a chip, a search and a sort into TabInputs, have sortedSections()
 * work out the duplicate sets, and pass both to visibleIndices() or chipRow(). Those results are
 * indices into the same file list, so the list must keep its order while they are in use. Dates
 * hang on a fixed moment, and the expected orders and texts are mostly written out by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>

#include "Utilities/Formatting.h"
#include "Views/LargeFiles/LargeFilesPlan.h"

namespace vantorel::LargeFiles {
namespace {

using namespace std::chrono_literals;

// A fixed moment, 20,000 days after Date{}, so that ages and orders don't depend on when the tests
// run.
const Date planNow = Date{} + 24h * 20'000;

// By default a video last used a day before planNow, so a test names only what matters to it. The
// tests rely on the id of such a file being its path.
LargeFile planFile(const std::string& path, int64_t size, LargeFileCategory category = LargeFileCategory::video,
                   Date lastUsed = planNow - 24h) {
    LargeFile::Fields fields;
    fields.path = path;
    fields.sizeBytes = size;
    fields.category = category;
    fields.lastUsed = lastUsed;
    return LargeFile::make(fields);
}

// Turns indices into ids so that a failure prints paths. The indices must come from the same list,
// as they aren't checked against its size.
std::vector<std::string> idsAt(const std::vector<LargeFile>& files, const std::vector<int>& indices) {
    std::vector<std::string> ids;
    for (const int i : indices) ids.push_back(files[i].id);
    return ids;
}

TEST(LargeFilesSettings, StoredValuesThatAreNoChoiceReadAsTheDefaults) {
    struct Case {
        std::optional<std::string> sort;
        std::optional<long long> size;
        std::optional<long long> age;
        SortOption expectedSort;
        LargeFileSizeThreshold expectedSize;
        LargeFileAgeThreshold expectedAge;
    };
    // Each setting falls back by itself: in the last row the sort is refused, because its spelling
    // must match in case, while 1024 and 365 are still accepted. In the second row 75 and 45 lie
    // between real choices and give the defaults rather than the nearest choice.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, SortOption::sizeDesc, LargeFileSizeThreshold::mb100,
         LargeFileAgeThreshold::anyTime},
        {"sideways", 75, 45, SortOption::sizeDesc, LargeFileSizeThreshold::mb100, LargeFileAgeThreshold::anyTime},
        {"nameAZ", 250, 180, SortOption::nameAZ, LargeFileSizeThreshold::mb250, LargeFileAgeThreshold::months6},
        {"NAMEAZ", 1024, 365, SortOption::sizeDesc, LargeFileSizeThreshold::gb1, LargeFileAgeThreshold::year1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(storedSort(c.sort), c.expectedSort);
        EXPECT_EQ(storedSize(c.size), c.expectedSize);
        EXPECT_EQ(storedAge(c.age), c.expectedAge);
    }
    EXPECT_EQ(menuButtonLabel(storedSize(std::nullopt)), "Larger than 100 MB");
    EXPECT_EQ(menuButtonLabel(storedAge(45)), "Last used: Any time");
}

TEST(LargeFilesSettings, TheLowerThresholdIsTheNextSmallerChoiceAndNoneAtFiveMegabytes) {
    EXPECT_EQ(lowerSizeThreshold(LargeFileSizeThreshold::gb1), LargeFileSizeThreshold::mb500);
    // The stored 75 is no choice and reads as 100 MB, so the next smaller one is 50 MB.
    EXPECT_EQ(lowerSizeThreshold(storedSize(75)), LargeFileSizeThreshold::mb50);
    EXPECT_EQ(lowerSizeThreshold(LargeFileSizeThreshold::mb50), LargeFileSizeThreshold::mb5);
    EXPECT_EQ(lowerSizeThreshold(LargeFileSizeThreshold::mb5), std::nullopt);
}

TEST(LargeFilesTab, AChipWithNothingToShowReadsAsAllAndDuplicatesOnlyForcesTheDuplicateChip) {
    // The only file is audio, so the video chip would show nothing and falls back to "all", while
    // the audio chip stays.
    const std::vector<LargeFile> files{planFile("/h/a.mp3", 10, LargeFileCategory::audio)};
    const DuplicateIndex none;
    EXPECT_EQ(activeChip({files, none, "video", "", false, SortOption::sizeDesc}), "all");
    EXPECT_EQ(activeChip({files, none, "audio", "", false, SortOption::sizeDesc}), "audio");
    // The fifth value turns on duplicates-only, which overrides the audio chip. With no sets the
    // list stays empty instead of falling back to all files.
    const TabInputs onlyDuplicates{files, none, "audio", "", true, SortOption::sizeDesc};
    EXPECT_EQ(activeChip(onlyDuplicates), "duplicates");
    EXPECT_TRUE(isDuplicatesFilterActive(onlyDuplicates));
    EXPECT_TRUE(visibleIndices(onlyDuplicates, sortedSections(onlyDuplicates)).empty());
}

TEST(LargeFilesTab, SortsAreStableOverEqualSizesAndNamesDifferingOnlyInCase) {
    // Clip.mov and clip.MOV share a size and differ only in case, so each sort has to leave them
    // in this order, even when the size order is reversed. Comparing names by byte would put
    // Clip.mov before big.mov, as capitals come first.
    const std::vector<LargeFile> files{planFile("/h/Clip.mov", 5), planFile("/h/big.mov", 9),
                                       planFile("/h/clip.MOV", 5), planFile("/h/Alpha.mov", 1)};
    const DuplicateIndex none;
    struct Case {
        SortOption sort;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {SortOption::sizeDesc, {"/h/big.mov", "/h/Clip.mov", "/h/clip.MOV", "/h/Alpha.mov"}},
        {SortOption::sizeAsc, {"/h/Alpha.mov", "/h/Clip.mov", "/h/clip.MOV", "/h/big.mov"}},
        {SortOption::nameAZ, {"/h/Alpha.mov", "/h/big.mov", "/h/Clip.mov", "/h/clip.MOV"}},
    };
    for (const auto& c : cases) {
        const TabInputs inputs{files, none, "all", "", false, c.sort};
        EXPECT_EQ(idsAt(files, visibleIndices(inputs, sortedSections(inputs))), c.expected)
            << SortOptions::rawValue(c.sort);
    }
}

TEST(LargeFilesTab, DuplicateSetsSortByReclaimableBytesOrByTheirNewestCopy) {
    // The dates are chosen so that only the newest copy gives the expected order. The first set's
    // newest copy is 300 days old and the second's 1 day, so oldest-first puts the first set
    // ahead. By their oldest copies, 400 against 500 days, the order would be the other way round.
    const std::vector<LargeFile> files{
        planFile("/h/old1.mov", 100, LargeFileCategory::video, planNow - 24h * 400),
        planFile("/h/old2.mov", 100, LargeFileCategory::video, planNow - 24h * 300),
        planFile("/h/new1.mov", 40, LargeFileCategory::video, planNow - 24h * 1),
        planFile("/h/new2.mov", 40, LargeFileCategory::video, planNow - 24h * 500),
        planFile("/h/new3.mov", 40, LargeFileCategory::video, planNow - 24h * 500),
    };
    const DuplicateIndex index(
        {{"aaa", {"/h/old1.mov", "/h/old2.mov"}, 100}, {"bbb", {"/h/new1.mov", "/h/new2.mov", "/h/new3.mov"}, 40}});
    // Returns the set ids in section order, so that each sort can be compared as a short list.
    const auto groupOrder = [&](SortOption sort) {
        const TabInputs inputs{files, index, "duplicates", "", false, sort};
        std::vector<std::string> ids;
        for (const auto& section : sortedSections(inputs)) ids.push_back(section.groupID);
        return ids;
    };
    // 100 × 1 against 40 × 2 reclaimable bytes.
    EXPECT_EQ(groupOrder(SortOption::sizeDesc), (std::vector<std::string>{"aaa", "bbb"}));
    EXPECT_EQ(groupOrder(SortOption::sizeAsc), (std::vector<std::string>{"bbb", "aaa"}));
    EXPECT_EQ(groupOrder(SortOption::dateNewest), (std::vector<std::string>{"bbb", "aaa"}));
    EXPECT_EQ(groupOrder(SortOption::dateOldest), (std::vector<std::string>{"aaa", "bbb"}));
}

TEST(LargeFilesTab, DuplicateSetsWithEqualKeysKeepTheirOrderAsAPlainStableSortDoes) {
    // Few sizes and dates, so that many sets tie.
    std::mt19937 random(11);
    // The generator's fixed seed makes the same sets on each run. Sizes are 10, 20 or 30, copies
    // number 2 to 4, and dates span four days. Different sets can tie as well: one spare copy of
    // 30 bytes frees as much as three of 10.
    std::vector<LargeFile> files;
    std::vector<DuplicateGroup> groups;
    for (int set = 0; set < 60; ++set) {
        DuplicateGroup group{"set" + std::to_string(set), {}, 10 * (1 + static_cast<int64_t>(random() % 3))};
        const int copies = 2 + static_cast<int>(random() % 3);
        for (int copy = 0; copy < copies; ++copy) {
            const auto path = "/h/" + std::to_string(set) + "-" + std::to_string(copy) + ".mov";
            files.push_back(planFile(path, group.sizeBytes, LargeFileCategory::video,
                                     planNow - 24h * static_cast<int>(random() % 4)));
            group.fileIDs.push_back(path);
        }
        groups.push_back(std::move(group));
    }
    const DuplicateIndex index(groups);
    for (const auto sort :
         {SortOption::sizeDesc, SortOption::sizeAsc, SortOption::dateNewest, SortOption::dateOldest}) {
        SCOPED_TRACE(std::string(SortOptions::rawValue(sort)));
        const TabInputs inputs{files, index, "duplicates", "", false, sort};
        // The unsorted sections are the starting order that ties must keep. Sorting them with a
        // plain stable sort gives the reference for sortedSections().
        auto expected = LargeFileCategoryFilter::duplicateSections(files, "", index);
        const auto bytes = [](const LargeFileCategoryFilter::Section& s) { return s.displayedReclaimableBytes(); };
        const auto newest = [&](const LargeFileCategoryFilter::Section& s) {
            // Date{} works as the starting value because the test dates all lie thousands of days
            // after it.
            Date latest = Date{};
            for (const int i : s.memberIndices) latest = std::max(latest, files[i].lastUsed);
            return latest;
        };
        std::ranges::stable_sort(expected, [&](const auto& a, const auto& b) {
            switch (sort) {
            case SortOption::sizeDesc:
                return bytes(a) > bytes(b);
            case SortOption::sizeAsc:
                return bytes(a) < bytes(b);
            case SortOption::dateNewest:
                return newest(a) > newest(b);
            // Only dateOldest gets here, as the loop passes just four sorts. It too compares the
            // newest copies, in ascending order.
            default:
                return newest(a) < newest(b);
            }
        });
        EXPECT_EQ(sortedSections(inputs), expected);
    }
}

TEST(LargeFilesTab, ChipsComeInOrderWithCountsThatFollowTheSearch) {
    std::vector<LargeFile> files{
        planFile("/h/a1.mov", 10),
        planFile("/h/a2.mov", 10),
        planFile("/h/a3.mov", 10),
        planFile("/h/b1.mov", 20),
        planFile("/h/b2.mov", 20),
        planFile("/h/c1.zip", 30, LargeFileCategory::archive),
        planFile("/h/c2.zip", 30, LargeFileCategory::archive),
        planFile("/h/song.mp3", 5, LargeFileCategory::audio),
    };
    // The sets hold three, two and two copies. One copy of each counts as the one to keep, so the
    // duplicates chip shows the 4 others rather than all 7 files.
    const DuplicateIndex index({{"a", {"/h/a1.mov", "/h/a2.mov", "/h/a3.mov"}, 10},
                                {"b", {"/h/b1.mov", "/h/b2.mov"}, 20},
                                {"c", {"/h/c1.zip", "/h/c2.zip"}, 30}});
    // The last argument decides whether the iCloud chip is in the row.
    const auto row = [&](std::string_view query, bool iCloud) {
        const TabInputs inputs{files, index, "all", query, false, SortOption::sizeDesc};
        return chipRow(inputs, sortedSections(inputs), iCloud);
    };
    const auto everything = row("", true);
    std::vector<std::string> ids;
    for (const auto& chip : everything.chips) ids.push_back(chip.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"all", "duplicates", "icloud", "video", "audio", "archive"}));
    // An index into the chips: "all", "duplicates" and "icloud" take 0 to 2, so 3 is where the
    // first category starts.
    EXPECT_EQ(everything.statusPosition, 3);
    EXPECT_EQ(everything.chips[1].count, 4);  // 2 + 1 + 1 extra copies
    EXPECT_TRUE(everything.chips[1].checkFirstTier);

    // A search only the zip set matches: the audio chip stays, at 0.
    const auto searched = row("c1", false);
    ids.clear();
    std::map<std::string, int> counts;
    for (const auto& chip : searched.chips) {
        ids.push_back(chip.id);
        counts[chip.id] = chip.count;
    }
    // Compares the ids before the counts because looking up a missing key in the map gives 0, and
    // a missing audio chip would look like one that counts nothing. The search matches c1.zip
    // alone, so "all" is 1, and its set still counts one extra copy.
    EXPECT_EQ(ids, (std::vector<std::string>{"all", "duplicates", "video", "audio", "archive"}));
    EXPECT_EQ(counts["duplicates"], 1);
    EXPECT_EQ(counts["audio"], 0);
    EXPECT_EQ(counts["all"], 1);
}

TEST(LargeFilesTab, TheDuplicateFinderChipsCountTheCopiesItLists) {
    std::vector<LargeFile> files{
        planFile("/h/a1.mov", 10),
        planFile("/h/a2.mov", 10),
        planFile("/h/b.mov", 20),
        planFile("/h/c.zip", 30, LargeFileCategory::archive),
    };
    const DuplicateIndex none;
    const DuplicateIndex index({{"a", {"/h/a1.mov", "/h/a2.mov"}, 10}});
    struct Case {
        const char* name;
        // A reference, so the indexes declared above have to outlive the table.
        const DuplicateIndex& duplicates;
        std::map<std::string, int> counts;
    };
    // In duplicates-only mode just the files that belong to a set count. The one set holds a1 and
    // a2, so "all" and "video" are 2 and "duplicates" is 1, while b.mov and c.zip appear nowhere
    // and the archive chip is left out.
    const Case cases[] = {
        {"no sets yet", none, {{"all", 0}}},
        {"one set of videos", index, {{"all", 2}, {"duplicates", 1}, {"video", 2}}},
    };
    for (const auto& c : cases) {
        const TabInputs inputs{files, c.duplicates, "all", "", true, SortOption::sizeDesc};
        const auto sections = sortedSections(inputs);
        // This form of chipRow() takes counts worked out beforehand by chipCounts(). Comparing
        // whole maps below also catches a chip that shouldn't be there.
        const auto row = chipRow(chipCounts(inputs), inputs, sections, false);
        std::map<std::string, int> counts;
        for (const auto& chip : row.chips) counts[chip.id] = chip.count;
        EXPECT_EQ(counts, c.counts) << c.name;
        // "All" counts what the list shows.
        EXPECT_EQ(counts["all"], static_cast<int>(visibleIndices(inputs, sections).size())) << c.name;
    }
}

TEST(LargeFilesTab, SelectAllCountsVisibleRowsOnlyAndLeavesHiddenSelectionsAlone) {
    const std::vector<std::string> visible{"a", "b", "c"};
    struct Case {
        std::set<std::string> selected;
        SelectAllState state;
        bool selects;
    };
    // Selected ids outside the visible list affect neither the state nor the change. A partly
    // selected list is completed first, and only a fully selected one is cleared. The ids to
    // change are the visible ones in each case, so "hidden" stays as it was.
    const Case cases[] = {
        {{"a", "b", "hidden"}, SelectAllState::mixed, true},
        {{"a", "b", "c", "hidden"}, SelectAllState::all, false},
        {{"hidden"}, SelectAllState::none, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(selectAllState(visible, c.selected), c.state);
        const auto [selects, ids] = selectAllChange(visible, c.selected);
        EXPECT_EQ(selects, c.selects);
        EXPECT_EQ(ids, visible);
    }
    // With no visible rows the state is none, not all, even though something hidden is selected.
    EXPECT_EQ(selectAllState({}, {"hidden"}), SelectAllState::none);
}

TEST(LargeFileRows, ExtensionLabelsAndCopiesBadges) {
    struct Case {
        const char* path;
        const char* label;
    };
    // Labels are in lower case and keep the dot. A long extension is cut to three letters and an
    // ellipsis, and a name without an extension gets an empty label.
    const Case cases[] = {{"/h/movie.MP4", ".mp4"},
                          {"/h/report.docx", ".docx"},
                          {"/h/disk.sparsebundle", ".spa\u2026"},
                          {"/h/README", ""}};
    for (const auto& c : cases) EXPECT_EQ(extensionLabel(planFile(c.path, 1)), c.label) << c.path;
    LargeFile::Fields named;
    named.path = "/h/model.bin";
    // A display name replaces the file name in the row, so the extension gets no label although
    // the path ends in .bin.
    named.displayNameOverride = "Llama 3";
    EXPECT_EQ(extensionLabel(LargeFile::make(named)), "");

    // The argument counts all copies, this file included, so 3 reads as 2 others and 2 as 1 other
    // in the singular. A single file, or one with no count, has no badge.
    const auto badge = copiesBadge(3);
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->text, "2 other copies");
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the help text and leaves the rest open.
    EXPECT_EQ(badge->help.rfind("3 files in this scan have identical contents", 0), 0u) << badge->help;
    EXPECT_EQ(badge->accessibilityLabel, "2 other identical copies found");
    EXPECT_EQ(copiesBadge(2)->text, "1 other copy");
    EXPECT_EQ(copiesBadge(2)->accessibilityLabel, "1 other identical copy found");
    EXPECT_FALSE(copiesBadge(1));
    EXPECT_FALSE(copiesBadge(std::nullopt));
}

// Separators become "---", so comparing the titles also checks where the groups of entries are
// divided.
std::vector<std::string> menuTitles(const std::vector<ScanRowMenuEntry>& entries) {
    std::vector<std::string> titles;
    for (const auto& entry : entries)
        titles.push_back(entry.kind == ScanRowMenuEntry::Kind::separator ? "---" : entry.title);
    return titles;
}

TEST(LargeFileRows, MenuEntriesFollowTheRowsKindAndPlace) {
    LargeFile::Fields fields;
    fields.path = "/Users/me/Movies/trip.mov";
    fields.canRemoveDownload = true;
    fields.syncsWithICloud = true;
    const auto file = LargeFile::make(fields);
    const RowActions actions{[] {}, [] {}, [] {}};
    EXPECT_EQ(menuTitles(rowMenuEntries(file, false, actions)),
              (std::vector<std::string>{"Keep Only in iCloud\u2026", "---", "Exclude from scans",
                                        "Exclude folder \u201cMovies\u201d from scans", "---", "Show in File Manager",
                                        "Copy Path"}));
    // With the flag set, the iCloud entry goes together with its separator, so the menu doesn't
    // open with a line.
    EXPECT_EQ(menuTitles(rowMenuEntries(file, true, actions)),
              (std::vector<std::string>{"Exclude from scans", "Exclude folder \u201cMovies\u201d from scans", "---",
                                        "Show in File Manager", "Copy Path"}));
    // A file with a source label loses the entry that excludes its folder but can still be
    // excluded by itself.
    fields.sourceLabel = "Ollama";
    EXPECT_EQ(menuTitles(rowMenuEntries(LargeFile::make(fields), true, actions)),
              (std::vector<std::string>{"Exclude from scans", "---", "Show in File Manager", "Copy Path"}));
}

TEST(LargeFileRows, HeightsOfRowsAndCards) {
    // The two text lines have a gap of 4 between them and 24 is added around them, so 18 and 15
    // give 61.
    const double h = contentHeight(18, 15);
    EXPECT_EQ(h, 18 + 4 + 15 + 24);
    // The lines and their gap come to only 24 here, so the minimum of 28 applies and the row is 52
    // high.
    EXPECT_EQ(contentHeight(10, 10), 28 + 24);
    // Each copy beyond the second adds a row and 6 more. With a row of 61, two copies take 178 and
    // three take 245.
    EXPECT_EQ(duplicateCardHeight(h, 2), 2 * h + 56);
    EXPECT_EQ(duplicateCardHeight(h, 3), 3 * h + 62);
    EXPECT_EQ(duplicateCardTitle(2), "2 identical copies");
}

TEST(LargeFilesEmptyViews, StatesTextsAndCounts) {
    EXPECT_EQ(resolveEmptyState(std::nullopt), EmptyState::nothingLarge);
    // The summary is filled step by step to show which state wins: a cloud-only entry replaces
    // "nothing large", and an unreadable folder then outranks the cloud-only entry that is still
    // there.
    LargeFileScanSummary summary;
    EXPECT_EQ(resolveEmptyState(summary), EmptyState::nothingLarge);
    summary.cloudOnly.push_back({{}, 3, 100});
    EXPECT_EQ(resolveEmptyState(summary), EmptyState::cloudOnly);
    EXPECT_EQ(emptyStateTitle(EmptyState::cloudOnly), "No Large Files on This Computer");
    // A reason made only of white space counts as none, so the text ends after the folder's name.
    // The next case shows a real reason trimmed before it is added.
    summary.unreadableRoots.push_back({"/Users/me/Documents", " \n "});
    EXPECT_EQ(resolveEmptyState(summary), EmptyState::incomplete);
    EXPECT_EQ(emptyStateTitle(EmptyState::incomplete), "Scan Incomplete");
    EXPECT_EQ(unreadableText(summary.unreadableRoots.front()), "Documents couldn't be read.");
    EXPECT_EQ(unreadableText({"/Users/me/Movies", "  Permission denied \n"}),
              "Movies couldn't be read. Permission denied");

    // The size is left out when it is 0 bytes, whatever the number of files.
    EXPECT_EQ(countText(1, 0), "1 file");
    EXPECT_EQ(countText(0, 0), "0 files");
    EXPECT_EQ(countText(2, 5'000'000'000), "2 files \u00b7 " + formatBytes(5'000'000'000));
    EXPECT_EQ(countText(1, 10), "1 file \u00b7 " + formatBytes(10));

    // A scan that found no files gives no line at all, rather than one that says 0 files. The
    // other cases build the size and age with the same helpers, so they check the sentence and not
    // the number format.
    EXPECT_EQ(lastScanLine(0, 0, planNow, planNow), std::nullopt);
    EXPECT_EQ(lastScanLine(1, 5, planNow - 3h, planNow),
              "Last scan found 1 file, " + formatBytes(5) + ", " + compactAgoText(planNow - 3h, planNow));
    EXPECT_EQ(lastScanLine(3, 5, planNow - 3h, planNow),
              "Last scan found 3 files, " + formatBytes(5) + ", " + compactAgoText(planNow - 3h, planNow));
    EXPECT_EQ(noMatchText("tax 2021"), "No files match \"tax 2021\".");
    // White space alone isn't a search, but white space around a letter doesn't stop it from being
    // one.
    EXPECT_FALSE(hasActiveQuery(" \t "));
    EXPECT_TRUE(hasActiveQuery(" a "));
}

TEST(LargeFilesTrashSheet, OrderWarningsAndFooterTexts) {
    // The smallest file comes first and two share a size, so the sheet has to move the largest up
    // and keep first.mov ahead of second.mov.
    const std::vector<LargeFile> files{planFile("/h/small.iso", 5), planFile("/h/first.mov", 9),
                                       planFile("/h/second.mov", 9)};
    const auto sorted = trashSheetOrder(files);
    EXPECT_EQ(sorted[0].id, "/h/first.mov");
    EXPECT_EQ(sorted[1].id, "/h/second.mov");
    EXPECT_EQ(sorted[2].id, "/h/small.iso");

    // The copies are counted from the set, not from the sheet: the first names only one listed
    // file but still says 2. It takes its name from that file, while the second has no listed file
    // and falls back to "these files".
    const std::vector<DuplicateGroup> three{
        {"1", {"/h/first.mov", "x"}, 9}, {"2", {"/h/unlisted.mov", "y"}, 9}, {"3", {}, 9}};
    const auto lines = consumedGroupLines(three, files);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "You're deleting all 2 copies of first.mov. No copy will remain.");
    EXPECT_EQ(lines[1], "You're deleting all 2 copies of these files. No copy will remain.");
    auto four = three;
    // Three sets get a line each. A fourth adds no line of its own but a closing one that counts
    // the rest, here 1.
    four.push_back({"4", {"/h/small.iso", "z"}, 5});
    const auto more = consumedGroupLines(four, files);
    ASSERT_EQ(more.size(), 4u);
    EXPECT_EQ(more[3], "\u2026and 1 more sets where every copy is selected.");

    EXPECT_EQ(trashConfirmTitle(2), "Move 2 to Trash");
    EXPECT_EQ(trashConfirmTitle(0), "Move 0 to Trash");
    EXPECT_EQ(trashSizeLine(0), "Moving " + formatBytes(0) + " to Trash");
}

}  // namespace
}  // namespace vantorel::LargeFiles
