/*
 * Checks which location line each card of the deletion sheet gets when cards could be mistaken for
 * each other. Every case turns a list of cards into candidates under a temporary home folder,
 * hands them to the sheet model and compares the location of its card rows, in order, with the
 * expected texts.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include "Views/Cleanup/DeletionSheetModel.h"
#include "support/TempHome.h"

namespace vantorel::Cleanup {
namespace {

struct SheetCard {
    const char* title;
    const char* relativePath;
    const char* subtitle;  // null: none
};

struct LocationCase {
    // Becomes part of the test's name, so it may hold only letters and digits.
    const char* name;
    std::vector<SheetCard> cards;
    // Each card's location line, in the cards' order.
    std::vector<std::string> expected;
};

class DeletionSheetLocationTest : public ::testing::TestWithParam<LocationCase> {
protected:
    fixtures::TempHome home;
};

TEST_P(DeletionSheetLocationTest, CardsThatWouldReadAlikeShowTheirFolders) {
    DeletionConfirmation::Candidates candidates;
    for (const auto& card : GetParam().cards) {
        DeletionCandidate candidate;
        candidate.title = card.title;
        candidate.path = home.path(card.relativePath);
        // Size and safety level are the same for every card, so all of them stand in one group and
        // only title, subtitle and path can make a difference.
        candidate.sizeBytes = 1'000;
        candidate.safetyInfo.level = SafetyLevel::safe;
        if (card.subtitle) candidate.subtitle = card.subtitle;
        candidates.push_back(std::move(candidate));
    }
    DeletionSheetModel sheet;
    // Attached before the sheet is filled, so it also checks the change signals of that step.
    // Fatal mode aborts on the first broken model rule.
    QAbstractItemModelTester tester(sheet.items(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    sheet.show(DeletionConfirmation(candidates, {}));

    // Cards are listed under their header in the candidates' order.
    std::vector<std::string> shown;
    for (int row = 0; row < sheet.items()->rowCount(); ++row) {
        const auto index = sheet.items()->index(row);
        // Headers and notes are rows of the same model but have no location to compare.
        if (index.data(DeletionSheetItems::KindRole).toString() != "card") continue;
        shown.push_back(index.data(DeletionSheetItems::LocationRole).toString().toStdString());
    }
    EXPECT_EQ(shown, GetParam().expected);
}

// The full path, with ~ for the home folder, appears only when title and location both repeat. The
// two browser profiles share both and get paths, while the third card keeps its subtitle. Without
// a subtitle the folder's own name is the location: two cards named Cache stay short when their
// titles differ and get paths when the titles match too.
INSTANTIATE_TEST_SUITE_P(
    Cards, DeletionSheetLocationTest,
    ::testing::Values(
        LocationCase{"twoProfilesOfOneBrowser",
                     {{"Google Chrome Cache", ".cache/google-chrome/Default/Cache", "Google Chrome"},
                      {"Google Chrome Cache", ".cache/google-chrome/Profile 1/Cache", "Google Chrome"},
                      {"Slack Cache", ".config/Slack/Cache", "Slack"}},
                     {"~/.cache/google-chrome/Default/Cache", "~/.cache/google-chrome/Profile 1/Cache", "Slack"}},
        LocationCase{
            "sameTitleDifferentLocations",
            {{"Spotify Cache", ".cache/spotify/Data", "Data"}, {"Spotify Cache", ".cache/spotify/Storage", "Storage"}},
            {"Data", "Storage"}},
        LocationCase{
            "sameLocationDifferentTitles",
            {{"Slack Cache", ".config/Slack/Cache", nullptr}, {"Discord Cache", ".config/discord/Cache", nullptr}},
            {"Cache", "Cache"}},
        LocationCase{
            "noSubtitleTwoFoldersOfOneName",
            {{"Code Cache", ".config/Code/Cache", nullptr}, {"Code Cache", ".config/Code - Insiders/Cache", nullptr}},
            {"~/.config/Code/Cache", "~/.config/Code - Insiders/Cache"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantorel::Cleanup
