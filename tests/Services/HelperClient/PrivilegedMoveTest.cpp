/*
 * Checks the layer around the client: how refusal numbers are read, how an uninstall hands its
 * paths to the client, and how the fake mover used by other tests behaves. The uninstall tests run
 * a real client over a recording service, with no helper listening, so the registration status
 * decides the outcome. They also look at the Trash folders on disk, which the uninstall prepares
 * before the helper is asked.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/FakePrivilegedMover.h"
#include "Services/HelperClient/PrivilegedMove.h"
#include "Services/HelperClient/PrivilegedMoveClient.h"
#include "support/RecordingHelperService.h"
#include "support/TempHome.h"

using namespace vantorel;

namespace {

// Numbers just outside the range, 5 and -1, give no value here. Reading an unknown number as
// accepted is left to the client that uses this function.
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

// A client whose helper is registered as the test says; no helper listens.
struct UninstallFixture {
    // The client's dependencies are built from home and service, so both have to stay declared
    // before the client.
    explicit UninstallFixture(HelperServiceStatus status)
        : service(std::make_shared<RecordingHelperService>(status)),
          client(PrivilegedMoveClient::Dependencies{
              .service = service,
              .socket = home.base() / "run/vantorel/helper.sock",
              .bundle = home.roots().applications / "Vantorel.app",
              .home = home.home(),
              .applications = home.roots().applications,
              .log = [](const std::string&) {},
          }) {}

    std::filesystem::path trash() const { return home.home() / ".local/share/Trash"; }

    fixtures::TempHome home;
    std::shared_ptr<RecordingHelperService> service;
    PrivilegedMoveClient client;
};

TEST(PrivilegedUninstall, AnEmptyListIsAnsweredAtOnceWithoutAskingTheHelper) {
    UninstallFixture fixture(HelperServiceStatus::notRegistered);
    const auto result = PrivilegedUninstall::moveToTrashThrough(fixture.client, {}, fixture.trash());
    // The expected result is a default one, in which the helper counts as available. Neither the
    // status is read nor a Trash made, so an empty list leaves no trace.
    EXPECT_EQ(result, PrivilegedMoveResult{});
    EXPECT_TRUE(result.helperAvailable);
    EXPECT_EQ(fixture.service->statusReads(), 0);
    EXPECT_FALSE(std::filesystem::exists(fixture.trash()));
}

TEST(PrivilegedUninstall, WithTheHelperOffEveryItemFailsInOrderAsUnavailable) {
    for (auto status :
         {HelperServiceStatus::notRegistered, HelperServiceStatus::requiresApproval, HelperServiceStatus::notFound}) {
        UninstallFixture fixture(status);
        // The paths are deliberately out of alphabetical order, so that comparing with the failed
        // list also shows that the order is kept.
        const std::vector<std::filesystem::path> urls{"/Applications/B.app", "/Library/A", "/Applications/C.app"};
        const auto result = PrivilegedUninstall::moveToTrashThrough(fixture.client, urls, fixture.trash());
        EXPECT_EQ(result.failed, urls);
        EXPECT_TRUE(result.moved.empty() && result.indeterminate.empty());
        // This flag is what tells a helper that is off from one that refused: the refusal stays
        // accepted and there are no failure codes. The empty call list shows that the uninstall
        // does not try to register the helper itself.
        EXPECT_FALSE(result.helperAvailable);
        EXPECT_EQ(result.refusal, HelperMoveRefusal::accepted);
        EXPECT_TRUE(result.failureCodes.empty());
        EXPECT_TRUE(fixture.service->calls().empty());
    }
}

TEST(PrivilegedUninstall, MakesTheHomeTrashForTheHelperAndLeavesAnExistingOneAlone) {
    UninstallFixture fixture(HelperServiceStatus::notRegistered);
    // The helper is off and the move fails, yet the folders are made, since they are prepared
    // whatever the status.
    PrivilegedUninstall::moveToTrashThrough(fixture.client, {"/Library/A"}, fixture.trash());
    for (const auto& folder : {fixture.trash(), fixture.trash() / "files", fixture.trash() / "info"}) {
        struct stat status {};
        ASSERT_EQ(::stat(folder.c_str(), &status), 0) << folder;
        // The mask drops the file type and keeps the permission and special bits, so 0700 means
        // access for the owner alone and no sticky or set-id bit.
        EXPECT_EQ(status.st_mode & 07777, 0700u) << folder;
    }
    fixture.home.writeFile(".local/share/Trash/files/kept", "x");
    PrivilegedUninstall::moveToTrashThrough(fixture.client, {"/Library/A"}, fixture.trash());
    EXPECT_TRUE(std::filesystem::exists(fixture.trash() / "files/kept"));
}

TEST(FakePrivilegedMover, RecordsRequestsAndMovesLikeTheHelper) {
    fixtures::TempHome home;
    const auto present = home.writeFile("Library/Thing", "x");
    const auto missing = home.path("Library/Gone");
    FakePrivilegedMover fake;
    // Both paths go in as one request, recorded in the order given. The file that exists really
    // leaves its place, while the missing one fails with ENOENT, so code under test sees a mixed
    // result.
    const auto result = fake.mover()({present, missing});
    EXPECT_EQ(result.moved, std::vector<std::filesystem::path>{present});
    EXPECT_EQ(result.failed, std::vector<std::filesystem::path>{missing});
    EXPECT_EQ(result.failureCodes.at(missing), ENOENT);
    EXPECT_FALSE(std::filesystem::exists(present));
    EXPECT_EQ(fake.requests(), (std::vector<std::vector<std::filesystem::path>>{{present, missing}}));
}

}  // namespace
