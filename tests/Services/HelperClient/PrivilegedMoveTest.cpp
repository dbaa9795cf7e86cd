#include <gtest/gtest.h>

#include "Services/HelperClient/FakePrivilegedMover.h"
#include "Services/HelperClient/PrivilegedMove.h"
#include "support/TempHome.h"

using namespace vantorel;

namespace {

TEST(HelperMoveRefusal, ReadsOnlyTheFiveKnownNumbers) {
    const std::pair<int, std::optional<HelperMoveRefusal>> cases[] = {
        {0, HelperMoveRefusal::accepted},
        {1, HelperMoveRefusal::notAdministrator},
        {2, HelperMoveRefusal::invalidTrash},
        {3, HelperMoveRefusal::invalidPeer},
        {4, HelperMoveRefusal::approvalUnavailable},
        {5, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto& [raw, refusal] : cases) EXPECT_EQ(helperMoveRefusalFromRawValue(raw), refusal) << raw;
}

TEST(PrivilegedUninstall, WithoutAHelperEveryItemFailsAsUnavailable) {
    EXPECT_EQ(PrivilegedUninstall::moveToTrash({}), PrivilegedMoveResult{});
    EXPECT_TRUE(PrivilegedUninstall::moveToTrash({}).helperAvailable);

    const std::vector<std::filesystem::path> urls{"/Applications/A.app", "/Library/B"};
    const auto result = PrivilegedUninstall::moveToTrash(urls);
    EXPECT_EQ(result.failed, urls);
    EXPECT_TRUE(result.moved.empty());
    EXPECT_FALSE(result.helperAvailable);
    EXPECT_EQ(result.refusal, HelperMoveRefusal::accepted);
}

TEST(FakePrivilegedMover, RecordsRequestsAndMovesLikeTheHelper) {
    fixtures::TempHome home;
    const auto present = home.writeFile("Library/Thing", "x");
    const auto missing = home.path("Library/Gone");
    FakePrivilegedMover fake;
    const auto result = fake.mover()({present, missing});
    EXPECT_EQ(result.moved, std::vector<std::filesystem::path>{present});
    EXPECT_EQ(result.failed, std::vector<std::filesystem::path>{missing});
    EXPECT_EQ(result.failureCodes.at(missing), ENOENT);
    EXPECT_FALSE(std::filesystem::exists(present));
    EXPECT_EQ(fake.requests(), (std::vector<std::vector<std::filesystem::path>>{{present, missing}}));
}

}  // namespace
