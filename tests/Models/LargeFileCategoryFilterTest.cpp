/*
 * Checks which rows of a list show for a chosen chip and a search text. A chip with nothing to
 * offer gives way to "all", the duplicates chip lists rows set by set, and other chips keep the
 * order of the list. Results are positions in the row vector, not rows. The fixture builds the
 * same six rows and two sets anew for each test, so a test may copy and extend them freely.
 */
#include <gtest/gtest.h>

#include "Models/LargeFileCategoryFilter.h"

using namespace vantorel;
namespace Filter = LargeFileCategoryFilter;

namespace {

LargeFile row(const std::string& path, LargeFileCategory category = LargeFileCategory::video, bool removable = false) {
    return LargeFile::make({.path = path, .sizeBytes = 100, .category = category, .canRemoveDownload = removable});
}

class CategoryFilter : public ::testing::Test {
protected:
    // The expectations name rows by these positions, the last being 5. Add new rows at the end, or
    // the expected numbers shift.
    std::vector<LargeFile> files{
        row("/h/Movies/holiday.mov"),                        // 0
        row("/h/Music/song.mp3", LargeFileCategory::audio),  // 1
        row("/h/Backup/copy.mov"),                           // 2
        row("/h/Movies/talk.mov"),                           // 3
        row("/h/Backup/talk.mov"),                           // 4
        row("/h/Documents/cloud.pdf", LargeFileCategory::pdf),
    };
    // Talks free more, so they come first; the holiday set lost a copy.
    DuplicateIndex index{{{"holiday", {"/h/Backup/copy.mov", "/h/Gone/x.mov", "/h/Movies/holiday.mov"}, 100},
                          {"talks", {"/h/Backup/talk.mov", "/h/Movies/talk.mov"}, 300}}};
};

TEST_F(CategoryFilter, ChipsWithNothingToShowFallBackToAll) {
    struct Case {
        std::string chip;
        std::string active;
    };
    // "icloud" gives way because no fixture row has a removable download, and "image" because no
    // row has that category. "music" and the empty text match no chip.
    const Case cases[] = {
        {"all", "all"},   {"icloud", "all"}, {"duplicates", "duplicates"}, {"audio", "audio"}, {"image", "all"},
        {"music", "all"}, {"", "all"},
    };
    for (const auto& c : cases) EXPECT_EQ(Filter::activeRawValue(c.chip, files, index), c.active) << c.chip;
    EXPECT_EQ(Filter::activeRawValue("duplicates", files, DuplicateIndex::empty()), "all");
    auto withDownload = files;
    withDownload.push_back(row("/h/Documents/icloud.mov", LargeFileCategory::video, true));
    EXPECT_EQ(Filter::activeRawValue("icloud", withDownload, index), "icloud");
    // Only the added row, at position 6, has canRemoveDownload set. The chip goes by that flag,
    // not by "cloud" in a file name.
    EXPECT_EQ(Filter::visibleIndices(withDownload, "icloud", "", index), (std::vector<int>{6}));
}

TEST_F(CategoryFilter, AnUnknownChipOrAnInactiveOneShowsEveryMatchingRow) {
    const std::vector<int> every{0, 1, 2, 3, 4, 5};
    EXPECT_EQ(Filter::visibleIndices(files, "music", "", index), every);
    EXPECT_EQ(Filter::visibleIndices(files, "icloud", "", index), every);
    EXPECT_EQ(Filter::visibleIndices(files, "all", "  ", index), every);
    // Chip and query both apply: rows 3 and 4 are videos with "talk" in their names, whatever the
    // case typed.
    EXPECT_EQ(Filter::visibleIndices(files, "video", "TALK", index), (std::vector<int>{3, 4}));
    EXPECT_EQ(Filter::visibleIndices(files, "audio", "", index), (std::vector<int>{1}));
}

TEST_F(CategoryFilter, SectionsCountOnlyTheCopiesAmongTheRows) {
    const auto sections = Filter::duplicateSections(files, "", index);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].groupID, "talks");
    // Talks frees 300 and holiday 2 x 100 by the index, so talks leads. Members follow the order
    // of the set, Backup before Movies, hence 4 before 3.
    EXPECT_EQ(sections[0].memberIndices, (std::vector<int>{4, 3}));
    EXPECT_EQ(sections[1].groupID, "holiday");
    EXPECT_EQ(sections[1].memberIndices, (std::vector<int>{2, 0}));
    // The set names three copies, but /h/Gone/x.mov has no row. Two are shown, so one copy of 100
    // bytes can go, not the two the index counts.
    EXPECT_EQ(sections[1].displayedCopyCount(), 2);
    EXPECT_EQ(sections[1].displayedReclaimableBytes(), 100);
    EXPECT_EQ(Filter::visibleIndices(files, "duplicates", "", index), (std::vector<int>{4, 3, 2, 0}));
}

TEST_F(CategoryFilter, AQueryShowsASetWholeWhenOneCopyMatches) {
    const auto sections = Filter::duplicateSections(files, "holiday", index);
    ASSERT_EQ(sections.size(), 1u);
    // "/h/Backup/copy.mov" doesn't contain the query; it shows because the other copy in its set
    // matches.
    EXPECT_EQ(sections[0].memberIndices, (std::vector<int>{2, 0}));
    EXPECT_TRUE(Filter::duplicateSections(files, "nothing-like-it", index).empty());
}

TEST_F(CategoryFilter, ASetWithOneCopyLeftIsNoSectionAndShowsNothing) {
    const auto after = index.removing({"/h/Backup/talk.mov"});
    // Removing one talk drops the talks set from the index. The holiday set is still there, but
    // only one of its copies is among these rows.
    const std::vector<LargeFile> rows{files[0], files[3]};
    EXPECT_TRUE(Filter::duplicateSections(rows, "", after).empty());
    EXPECT_TRUE(Filter::visibleIndices(rows, "duplicates", "", after).empty());
    // This looks at the index alone, which still holds a set, so the chip stays active above an
    // empty list.
    EXPECT_TRUE(Filter::isDuplicatesActive("duplicates", after));
}

}  // namespace
