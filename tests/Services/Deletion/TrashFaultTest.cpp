/*
 * Checks that a fault in the middle of a run stays confined to the item it hits. Each test passes
 * its faulty item to run, which deletes an ordinary item first and takes a snapshot just before
 * the faulty one is moved. After the run a second snapshot must equal the first, so a failed move
 * leaves no trace and loses no data. The report must show the fault under the right reason, or
 * leave the item out if it vanished.
 */
#include "DeleterFixture.h"

using namespace vantorel;
using namespace vantorel::testing;
using Reason = CleanFailureReason;

namespace {

// Each fault hits the second of two items; the first still moves, the
// second ends as its reason, and nothing else on the machine changes.
class TrashFaultTest : public DeleterTest {
protected:
    struct Result {
        DeletionReport report;
        // Snapshots that map each path to its file's content, so a changed file shows up as well
        // as a missing one.
        std::map<std::string, std::string> before, after;
    };

    // Runs the pass over an ordinary item and `faulty`. `before` is the
    // machine once the ordinary item moved and the test's own change to
    // the disk (if any) happened; `after` the machine after the run.
    Result run(const fs::path& faulty, std::function<void()> change = {}) {
        const auto ordinary = home.writeFile("Library/Caches/ordinary", "o");
        auto expected = machine();
        expected.erase(ordinary.string());
        Result result;
        // The hook runs before every move but acts on the faulty item alone. It refers to locals
        // of run, so it must not fire once run has returned.
        beforeMove = [&, change](const fs::path& item) {
            if (item != faulty) return;
            // Moving the ordinary item changed nothing else.
            EXPECT_EQ(machine(), expected);
            if (change) change();
            // Taken after the test's own change, so that change is not mistaken for something the
            // deleter did.
            result.before = machine();
        };
        // The ordinary item comes first so that it has already moved when the fault strikes. The
        // sizes 1 and 2 differ so that the report shows whose size it carries.
        result.report = deleter().deleteItems({ordinary, faulty}, {}, {{ordinary.string(), 1}, {faulty.string(), 2}},
                                              {}, progress());
        result.after = machine();
        EXPECT_TRUE(inTrash("ordinary"));
        return result;
    }

    static void expectFailure(const DeletionReport& report, const fs::path& path, Reason reason) {
        // These two assertions guard the indexing below, which would read past the end of an empty
        // list.
        ASSERT_EQ(report.deletedItems.size(), 1u);
        ASSERT_EQ(report.failedItems.size(), 1u);
        EXPECT_EQ(report.failedItems[0].path, path.string());
        EXPECT_EQ(report.failedItems[0].reason, reason);
        EXPECT_EQ(report.failedItems[0].sizeBytes, 2);
    }

    RefusingCalls refusing;
};

TEST_F(TrashFaultTest, NoSpaceForTheInfoFile) {
    const auto faulty = home.writeFile("Library/Caches/faulty", "f");
    refusing.writeError = ENOSPC;
    // The refusing calls are installed just before the second move; earlier, the ordinary item's
    // info file would have failed too.
    const auto result = run(faulty, [&] { calls = &refusing; });
    expectFailure(result.report, faulty, Reason::unknown);
    EXPECT_EQ(result.after, result.before);
    // A half-written info file must not stay behind, as it would describe an item that is not in
    // the trash.
    EXPECT_FALSE(fs::exists(homeTrash() / "info/faulty.trashinfo"));
}

TEST_F(TrashFaultTest, PermissionRefused) {
    const auto faulty = home.writeFile("Library/Caches/faulty", "f");
    // The refusal is tied to this name, so the calls can be in place from the start and still let
    // the ordinary item through.
    refusing.refusedName = "faulty";
    refusing.renameError = EACCES;
    calls = &refusing;
    const auto result = run(faulty);
    expectFailure(result.report, faulty, Reason::needsFullDiskAccess);
    EXPECT_EQ(result.after, result.before);
}

TEST_F(TrashFaultTest, AVolumeWithoutATrash) {
    const auto volume = home.base() / "Volumes/Backup";
    fs::create_directories(home.roots().mountInfo.parent_path());
    // Two mount lines, the root and the volume, on different devices. The item thus lies on
    // another file system than the home, and its trash is looked for on the volume itself.
    std::ofstream(home.roots().mountInfo) << "1 0 8:1 / / rw - ext4 /dev/root rw\n"
                                          << "2 1 8:2 / " << volume.string() << " rw - ext4 /dev/sdb1 rw\n";
    // Where the volume's trash would be, a link to somewhere else.
    fs::create_directories(volume);
    fs::create_directories(home.base() / "decoy");
    fs::create_symlink(home.base() / "decoy", volume / (".Trash-" + std::to_string(::getuid())));
    const auto faulty = home.writeFile((volume / "old.mov").string(), "f");
    allowedElsewhere.insert(faulty.string());

    const auto result = run(faulty);
    expectFailure(result.report, faulty, Reason::unknown);
    EXPECT_EQ(result.after, result.before);
    // The link was not followed: had it been taken for the volume's trash, the item would have
    // landed here.
    EXPECT_TRUE(fs::is_empty(home.base() / "decoy"));
}

TEST_F(TrashFaultTest, AFolderOnTheWayReplacedByALinkAfterTheCheck) {
    const auto faulty = home.writeFile("Library/Caches/app/state.db", "junk");
    allowedElsewhere.insert(faulty.string());
    const auto elsewhere = home.writeFile("Documents/project/state.db", "precious");
    // The swapped path still leads to a file called state.db, now the one in Documents. A move
    // that followed the link would take that file away, so the move itself must refuse links on
    // the way.
    const auto result = run(faulty, [&] {
        fs::remove_all(home.path("Library/Caches/app"));
        home.makeSymlink("Library/Caches/app", elsewhere.parent_path());
    });
    expectFailure(result.report, faulty, Reason::safetySkipped);
    EXPECT_EQ(result.after, result.before);
    EXPECT_EQ(result.after.at(elsewhere.string()), "precious");
}

TEST_F(TrashFaultTest, AnItemVanishingMidRunIsNeitherMovedNorFailed) {
    const auto faulty = home.writeFile("Library/Caches/faulty", "f");
    const auto result = run(faulty, [&] { fs::remove(faulty); });
    EXPECT_EQ(result.report.deletedItems.size(), 1u);
    EXPECT_TRUE(result.report.failedItems.empty());
    EXPECT_TRUE(result.report.skippedItems.empty());
    EXPECT_EQ(result.after, result.before);
    // The vanished item has a start event but no finish, and the 1 belongs to the ordinary item.
    // It counts as neither moved, failed nor skipped.
    EXPECT_EQ(events, (std::vector<std::string>{"start ordinary", "finished 1", "start faulty"}));
}

}  // namespace
