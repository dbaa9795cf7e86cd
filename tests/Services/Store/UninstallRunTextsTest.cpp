#include <gtest/gtest.h>

#include "Services/Store/UninstallRunTexts.h"

namespace vantorel::testing {
namespace {

UninstallItem keptFor(const std::string& owner) {
    UninstallItem item;
    item.path = "/home/user/Library/Application Support/" + owner;
    item.safetyInfo.headline = owner;
    return item;
}

TEST(UninstallRunTextsTest, KeptOwnersAreNamedOnceInPlainOrder) {
    struct Case {
        std::vector<std::string> owners;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"Editor"}, "Editor is open or back on this Mac, so its files were kept."},
        {{"Editor", "Editor"}, "Editor is open or back on this Mac, so its files were kept."},
        {{"viewer", "Editor", "Player", "Editor"},
         "These apps are open or back on this Mac, so their files were kept: Editor, Player, viewer."},
    };
    for (const auto& testCase : cases) {
        std::vector<UninstallItem> kept;
        for (const auto& owner : testCase.owners) kept.push_back(keptFor(owner));
        EXPECT_EQ(UninstallRunTexts::keptOwnersMessage(kept), testCase.message);
    }
}

}  // namespace
}  // namespace vantorel::testing
