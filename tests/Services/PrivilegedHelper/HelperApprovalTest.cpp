/*
 * Checks the text that an approval dialog shows for paths: one per line, misleading bytes escaped
 * as \xNN, and long lists or names cut short.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "Services/PrivilegedHelper/HelperApproval.h"

using namespace vantorel;

namespace {

TEST(HelperApprovalDetails, PathsShowAsTextThatCanNeitherBreakTheDialogNorPoseAsAnotherPath) {
    // Valid UTF-8 is not enough to be shown: E2 80 AE is the right-to-left override, which would
    // display evil…gpj.app as evilppa.jpg. A backslash is escaped as well, so a name cannot
    // imitate an escape.
    const std::pair<std::string, std::string> cases[] = {
        {"/Library/Caches/Übersicht", "/Library/Caches/Übersicht"},
        {"/Library/Caches/leftover-\xe9", "/Library/Caches/leftover-\\xE9"},
        {"/Library/Caches/two\nlines", "/Library/Caches/two\\x0Alines"},
        {"/Library/Caches/back\\slash", "/Library/Caches/back\\x5Cslash"},
        {"/Library/Caches/evil\xe2\x80\xaegpj.app", "/Library/Caches/evil\\xE2\\x80\\xAEgpj.app"},
        {"/Library/Caches/overlong\xc0\xaf", "/Library/Caches/overlong\\xC0\\xAF"},
        {"/Library/Caches/surrogate\xed\xa0\x80", "/Library/Caches/surrogate\\xED\\xA0\\x80"},
        {"/Library/Caches/cut\xe2\x82", "/Library/Caches/cut\\xE2\\x82"},
    };
    for (const auto& [path, shown] : cases) EXPECT_EQ(HelperApproval::pathsDetail({path}), shown) << shown;
}

TEST(HelperApprovalDetails, ManyOrLongPathsAreShortenedToWhatADialogCanShow) {
    std::vector<std::string> paths;
    for (int i = 0; i < 25; ++i) paths.push_back(fmt::format("/Library/Caches/item{}", i));
    std::string expected;
    // Of 25 paths the first 20 are listed, which leaves the 5 of the last line.
    for (int i = 0; i < 20; ++i) expected += fmt::format("{}/Library/Caches/item{}", i ? "\n" : "", i);
    EXPECT_EQ(HelperApproval::pathsDetail(paths), expected + "\n\u2026 and 5 more");

    // A single path of 4,096 bytes must keep its beginning and end in an ellipsis.
    const std::string longest = "/" + std::string(4095, 'x');
    const std::string shown = HelperApproval::pathsDetail({longest});
    EXPECT_LT(shown.size(), 600u);
    EXPECT_TRUE(shown.starts_with("/xxx") && shown.ends_with("\u2026")) << shown;
    EXPECT_EQ(HelperApproval::pathsDetail({}), "");
}

}  // namespace
