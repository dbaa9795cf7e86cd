/*
 * Checks which of several equal files is suggested as the one to keep, and how a file name is
 * recognised as that of a copy. Only paths are given and no file is created, since the choice
 * rests on the path text alone. The rules apply in turn: place, then copy name, then depth, then
 * the smaller path, and a later rule counts only where the earlier ones tie. The name rule draws
 * on a list of templates for many languages, which is itself checked for form and number.
 */
#include <gtest/gtest.h>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "Services/LargeFiles/DuplicateKeeper.h"

using namespace vantorel;

namespace {

// All rows get the same size, so size can play no part in the choice.
LargeFile row(const std::string& path) {
    return LargeFile::make({.path = path, .sizeBytes = 10});
}

std::string keeperOf(const std::vector<std::string>& paths) {
    std::vector<LargeFile> rows;
    for (const auto& path : paths) rows.push_back(row(path));
    // An empty list has no keeper, which the cases write as "none".
    return DuplicateKeeper::suggestedKeeperID(rows).value_or("none");
}

TEST(DuplicateKeeper, SuggestsTheCopyByPlaceThenNameThenDepthThenPath) {
    struct Case {
        const char* why;
        std::vector<std::string> paths;
        std::string keeper;
    };
    // The pairs are chosen so that a later rule would often pick the other file. In "place before
    // depth" the keeper lies deeper than the copy in Downloads. For "report copy.pdf" against
    // "report.pdf" depth ties and the space sorts before the dot, so by path alone the copy would
    // win; only the name rule turns it round.
    const Case cases[] = {
        {"a cache copy goes first", {"/h/Library/Caches/x/a.mov", "/h/Documents/a.mov"}, "/h/Documents/a.mov"},
        {"a temporary copy goes first", {"/h/tmp/a.mov", "/h/Movies/a.mov"}, "/h/Movies/a.mov"},
        {"place before depth", {"/h/Downloads/a.mov", "/h/Movies/Old/Archive/a.mov"}, "/h/Movies/Old/Archive/a.mov"},
        {"the desktop is like downloads", {"/h/Desktop/a.mov", "/h/Downloads/x/y/a.mov"}, "/h/Desktop/a.mov"},
        {"a file named tmp is no folder", {"/h/Documents/x/tmp", "/h/Documents/tmp"}, "/h/Documents/tmp"},
        {"copy name", {"/h/Documents/report copy.pdf", "/h/Documents/report.pdf"}, "/h/Documents/report.pdf"},
        {"numbered copy", {"/h/Documents/report copy 2.pdf", "/h/Documents/report.pdf"}, "/h/Documents/report.pdf"},
        {"copy name in capitals",
         {"/h/Documents/Report Copy.pdf", "/h/Documents/report.pdf"},
         "/h/Documents/report.pdf"},
        {"numbered in brackets", {"/h/Documents/report (2).pdf", "/h/Documents/report.pdf"}, "/h/Documents/report.pdf"},
        {"name before depth", {"/h/a copy.mov", "/h/x/y/a.mov"}, "/h/x/y/a.mov"},
        {"copy word in the middle is no copy",
         {"/h/Documents/copy of report.pdf", "/h/Documents/b.pdf"},
         "/h/Documents/b.pdf"},
        {"shallower wins", {"/h/a/b/c.mov", "/h/a/c.mov"}, "/h/a/c.mov"},
        {"equal depth: smaller path", {"/h/b/c.mov", "/h/a/c.mov"}, "/h/a/c.mov"},
        {"alone", {"/h/a.mov"}, "/h/a.mov"},
        {"nothing", {}, "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(keeperOf(c.paths), c.keeper) << c.why;
}

TEST(DuplicateKeeper, PlacesACopyInsideTheHomeByTheFoldersBelowIt) {
    struct Case {
        const char* home;
        std::vector<std::string> paths;
        std::string keeper;
    };
    // With a home given, only the folders below it count for a file inside. Judged by whole paths,
    // both files in the first case would lie under tmp and tie on place, and Downloads would then
    // win as the smaller path.
    const Case cases[] = {
        // A home inside "tmp" or "caches": Downloads is still the less kept.
        {"/tmp/run/home", {"/tmp/run/home/Downloads/m.mp3", "/tmp/run/home/Music/m.mp3"}, "/tmp/run/home/Music/m.mp3"},
        {"/srv/Caches/u/", {"/srv/Caches/u/Desktop/m.mp3", "/srv/Caches/u/Music/m.mp3"}, "/srv/Caches/u/Music/m.mp3"},
        // Below the home its own cache still goes first.
        {"/tmp/run/home",
         {"/tmp/run/home/.cache/m.mp3", "/tmp/run/home/Downloads/m.mp3"},
         "/tmp/run/home/Downloads/m.mp3"},
        // A copy outside the home is placed by its whole path.
        {"/tmp/run/home", {"/tmp/other/m.mp3", "/tmp/run/home/Downloads/m.mp3"}, "/tmp/run/home/Downloads/m.mp3"},
        // A folder whose name only begins like the home is not inside it.
        {"/tmp/run/home",
         {"/tmp/run/homework/Music/m.mp3", "/tmp/run/home/Downloads/m.mp3"},
         "/tmp/run/home/Downloads/m.mp3"},
    };
    for (const auto& c : cases) {
        std::vector<LargeFile> rows;
        for (const auto& path : c.paths) rows.push_back(row(path));
        // The home may end in a slash, as /srv/Caches/u/ does, and still be matched as a whole
        // folder name.
        EXPECT_EQ(DuplicateKeeper::suggestedKeeperID(rows, c.home).value_or("none"), c.keeper) << c.home;
    }
}

TEST(DuplicateKeeper, RecognisesCopyNamesOfOtherLanguagesComposedOrNot) {
    struct Case {
        const char* name;
        int rank;
    };
    // Rank 1 marks a copy name and 0 an ordinary one, and the names come without their file
    // ending. The number may follow with or without a space or stand in brackets with the word,
    // but other text after the word, as in "photo copy x", makes it an ordinary name.
    const Case cases[] = {
        {"Foto Kopie", 1},         {"Foto Kopie 3", 1},
        {"Copia de informe 2", 1}, {"写真のコピー", 1},
        {"写真のコピー2", 1},      {"نسخة ٢ من صورة", 1},           // the copy number in Arabic-Indic digits
        {"photo\u00A0— копия", 1}, {"Ba\u0309n sao a\u0309nh", 1},  // decomposed letters compose before matching
        {"photo (kopia 12)", 1},   {"photo", 0},
        {"photo copy x", 0},       {" copy", 0},  // the original name is never empty
    };
    for (const auto& c : cases) EXPECT_EQ(DuplicateKeeper::copyNameRank(c.name), c.rank) << c.name;
}

TEST(DuplicateKeeper, AllSixtySevenTemplatesAreComposedAndCompile) {
    const auto& templates = DuplicateKeeper::copyNameTemplates();
    ASSERT_EQ(templates.size(), 67u);
    // ICU reports failure through this variable, which must start as success, since its functions
    // do nothing when handed an earlier error.
    UErrorCode status = U_ZERO_ERROR;
    const auto* nfc = icu::Normalizer2::getNFCInstance(status);
    ASSERT_TRUE(U_SUCCESS(status));
    for (const auto text : templates) {
        const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
        // NFC is the composed form. Names are composed before they are matched, so a template
        // stored with separate accents could never match one.
        EXPECT_TRUE(nfc->isNormalized(unicode, status)) << text;
    }
    // Compared with the same 67 as the list, because a template can be well formed as text and
    // still fail to compile as a pattern.
    EXPECT_EQ(DuplicateKeeper::compiledCopyNamePatternCount(), 67u);
}

}  // namespace
