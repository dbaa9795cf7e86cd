/*
 * Checks how a privileged helper's answer is folded into the results of a run: failures that turn
 * out to have moved become deleted items, and the others stay failures, with a new reason where
 * the answer calls for one. The first test pins the function that picks a reason from the refusal,
 * the error code and the file. The fold tests write the answers by hand but use real files,
 * because an item in doubt is settled by whether it still exists.
 */
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include "Services/Deletion/FileDeleter.h"
#include "support/TempHome.h"

using namespace vantorel;
using Reason = CleanFailureReason;
namespace fs = std::filesystem;

namespace {

FailedDeletionItem failure(const fs::path& path, Reason reason, std::int64_t size = 10) {
    return FailedDeletionItem::make(path.string(), std::nullopt, reason, size,
                                    DeletionRoute::userSelected(false, true));
}

TEST(PrivilegedFold, ReasonAfterAHelperFailureFollowsItsTable) {
    fixtures::TempHome home;
    const auto plain = home.writeFile("plain").string();
    const auto sealed = home.writeFile("sealed").string();
    // The rows for the sealed file depend on this attribute. The assertion stops the test on a
    // file system that does not accept user attributes, where those rows would mean nothing.
    ASSERT_EQ(::lsetxattr(sealed.c_str(), "user.com.apple.rootless", "", 0, 0), 0);
    using R = HelperMoveRefusal;
    struct Case {
        R refusal;
        std::optional<int> code;
        std::string path;
        Reason expected;
    };
    // A refusal decides before the code does: code 16 means in use when the move was accepted, but
    // is ignored next to notAdministrator or invalidTrash. Codes 1 and 13 give systemProtected
    // just for the sealed file; code 2 stays unknown even there.
    const Case cases[] = {
        {R::notAdministrator, std::nullopt, plain, Reason::needsAdministratorAccount},
        {R::notAdministrator, 16, plain, Reason::needsAdministratorAccount},
        {R::invalidTrash, 16, plain, Reason::unknown},
        {R::invalidPeer, std::nullopt, plain, Reason::unknown},
        {R::approvalUnavailable, 1, sealed, Reason::unknown},
        {R::accepted, std::nullopt, plain, Reason::unknown},
        {R::accepted, 16, plain, Reason::inUse},
        {R::accepted, 1, plain, Reason::unknown},
        {R::accepted, 13, plain, Reason::unknown},
        {R::accepted, 1, sealed, Reason::systemProtected},
        {R::accepted, 13, sealed, Reason::systemProtected},
        {R::accepted, 2, sealed, Reason::unknown},
    };
    for (const auto& test : cases)
        EXPECT_EQ(FileDeleter::reasonAfterHelperFailure(test.path, test.code, test.refusal), test.expected)
            << static_cast<int>(test.refusal) << " " << test.code.value_or(-1) << " " << test.path;
}

class FoldTest : public ::testing::Test {
protected:
    std::vector<std::string> events;
    DeletionProgressHandler progress() {
        // The handler captures the fixture, so it must not be kept beyond the test.
        return [this](const DeletionProgressEvent& event) { events.push_back(std::to_string(event.bytes)); };
    }
    fixtures::TempHome home;
};

TEST_F(FoldTest, FoldsEachFailureByTheHelpersAnswer) {
    const auto movedCandidate = home.writeFile("a/moved");
    const auto sharedPath = home.path("a/moved");              // a second failure at the same place
    const auto goneInDoubt = home.path("a/gone");              // indeterminate, no longer there
    const auto presentUnknown = home.writeFile("a/present1");  // indeterminate, still there
    const auto presentDenied = home.writeFile("a/present2");
    const auto refusedCandidate = home.writeFile("a/refused");
    const auto bystander = home.writeFile("a/bystander");

    FileDeleter::Accumulators run;
    run.bytesMovedToTrash = 5;
    // The sizes 100, 200 and 7 differ so that each moved item can be recognized in the byte total
    // and in the progress events. The last entry spells the moved path with "/." at its end, so
    // matching has to normalize it.
    run.failedItems = {failure(movedCandidate, Reason::unknown, 100),
                       failure(bystander, Reason::inUse, 1),
                       failure(goneInDoubt, Reason::unknown, 200),
                       failure(presentUnknown, Reason::unknown),
                       failure(presentDenied, Reason::needsFullDiskAccess),
                       failure(refusedCandidate, Reason::unknown),
                       failure(sharedPath.string() + "/.", Reason::needsFullDiskAccess, 7)};
    // The fold rewrites the list in place, so the expectations need a copy of the ids and paths
    // from before.
    const auto original = run.failedItems;
    // Entries 4 and 6 are left out although the answer names their places. They must still be
    // updated, which shows that a failure is matched by path as well as by id.
    const std::set<std::string> candidates{original[0].id, original[2].id, original[3].id, original[5].id};

    PrivilegedMoveResult answer;
    answer.moved = {movedCandidate};
    answer.indeterminate = {goneInDoubt, presentUnknown, presentDenied};
    answer.ownershipIncomplete = {movedCandidate};
    answer.failed = {refusedCandidate};
    answer.failureCodes = {{refusedCandidate, 16}};

    FileDeleter::foldPrivilegedResult(answer, candidates, run, {{movedCandidate.string(), "Moved Name"}}, progress());

    ASSERT_EQ(run.deletedItems.size(), 3u);
    EXPECT_EQ(run.deletedItems[0].path, movedCandidate.string());
    EXPECT_EQ(run.deletedItems[0].displayName, "Moved Name");
    EXPECT_EQ(run.deletedItems[1].path, goneInDoubt.string());
    EXPECT_EQ(run.deletedItems[1].sizeBytes, 200);
    EXPECT_EQ(run.deletedItems[1].displayName, "gone");
    EXPECT_EQ(run.deletedItems[2].path, original[6].path);  // same place as a moved path
    // The 5 bytes from before the fold are kept, and the three moved items add 307, which makes
    // 312. Items still on disk add nothing.
    EXPECT_EQ(run.bytesMovedToTrash, 5 + 100 + 200 + 7);
    EXPECT_EQ(run.ownershipWarningPaths, (std::vector<std::string>{movedCandidate.string(), original[6].path}));
    EXPECT_EQ(events, (std::vector<std::string>{"100", "200", "7"}));

    ASSERT_EQ(run.failedItems.size(), 4u);
    EXPECT_EQ(run.failedItems[0], original[1]);  // not sent, not named: untouched
    EXPECT_EQ(run.failedItems[1], original[3]);  // in doubt, still there, reason kept with its id
    // This one was needsFullDiskAccess and becomes unknown, so it is replaced under a new id. The
    // entry before it was already unknown and keeps its id.
    EXPECT_NE(run.failedItems[2].id, original[4].id);
    EXPECT_EQ(run.failedItems[2].reason, Reason::unknown);
    EXPECT_EQ(run.failedItems[3].path, refusedCandidate.string());
    EXPECT_NE(run.failedItems[3].id, original[5].id);
    EXPECT_EQ(run.failedItems[3].reason, Reason::inUse);
}

TEST_F(FoldTest, CandidatesOfAnUnreachableOrRefusingHelper) {
    const auto a = home.writeFile("a");
    const auto b = home.writeFile("b");
    struct Case {
        bool available;
        HelperMoveRefusal refusal;
        Reason expected;
    };
    const Case cases[] = {
        {false, HelperMoveRefusal::accepted, Reason::needsAdministrator},
        {true, HelperMoveRefusal::notAdministrator, Reason::needsAdministratorAccount},
        {true, HelperMoveRefusal::invalidTrash, Reason::unknown},
    };
    for (const auto& test : cases) {
        FileDeleter::Accumulators run;
        run.failedItems = {failure(a, Reason::unknown), failure(b, Reason::unknown)};
        PrivilegedMoveResult answer = PrivilegedMoveResult::unavailable({a, b});
        answer.helperAvailable = test.available;
        answer.refusal = test.refusal;
        // Code 16 would make "a" in use if the helper had accepted. Here both items must get the
        // same reason, so an absent or refusing helper outranks the code.
        answer.failureCodes = {{a, 16}};
        FileDeleter::foldPrivilegedResult(answer, {run.failedItems[0].id, run.failedItems[1].id}, run, {}, {});
        ASSERT_EQ(run.failedItems.size(), 2u);
        for (const auto& item : run.failedItems) EXPECT_EQ(item.reason, test.expected);
        EXPECT_TRUE(run.deletedItems.empty());
    }
}

}  // namespace
