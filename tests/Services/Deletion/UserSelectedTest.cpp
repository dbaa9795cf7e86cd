/*
 * Runs deleteUserSelectedFiles on files under the fixture's home and checks which eligibility rule
 * decides an item, which size is reported and when a failed move is passed on to the privileged
 * helper. The eligibility rules read path sets owned by the fixture, so a test accepts an item by
 * putting its path into the right set. Collaborators, system calls and the access flag are set
 * first, then deleter() is called, and the report is compared with what is left on disk and with
 * the requests the helper received.
 */
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <sys/xattr.h>

#include "DeleterFixture.h"
#include "Utilities/FolderSizing.h"
#include "support/FakeSizing.h"

using namespace vantorel;
using namespace vantorel::testing;
using Reason = CleanFailureReason;

namespace {

class UserSelectedTest : public DeleterTest {
protected:
    UserSelectedTest() {
        // The lambdas capture this and look into the sets when they are called, so a test can
        // refill the sets after construction and the next deletion sees the change. Three rules
        // answer for one path, while commandLinePaths returns a copy of the whole set.
        auto& rules = collaborators.eligibility;
        rules.largeFile = [this](const fs::path& url, const fs::path&) { return largeFiles.count(url.string()) > 0; };
        rules.aiModel = [this](const fs::path& url, const fs::path&) { return aiModels.count(url.string()) > 0; };
        rules.uninstall = [this](const fs::path& url, const fs::path&) { return uninstall.count(url.string()) > 0; };
        rules.commandLinePaths = [this](const fs::path&) { return commandLine; };
    }

    // An app bundle with its Info.plist, under `root` (absolute).
    fs::path makeBundle(const fs::path& root, const std::string& name) {
        const auto bundle = root / name;
        home.writeFile((bundle / "Contents/Info.plist").string(), "<plist/>");
        // Makes the uninstall rule accept the bundle. A test must still pass the path in the
        // uninstall argument of the deletion, because an item not marked there is not judged by
        // this rule.
        uninstall.insert(bundle.string());
        return bundle;
    }

    std::set<std::string> largeFiles, aiModels, uninstall, commandLine;
    // Has no effect until a test sets renameError and points calls at it.
    RefusingCalls refusing;
};

// Marking an item narrows it to one rule: a marked model needs aiModels, a marked uninstall item
// needs uninstall. An unmarked item passes when largeFiles, aiModels or commandLine holds it, but
// not on the strength of uninstall alone.
TEST_F(UserSelectedTest, EachItemAnswersToItsFeaturesRule) {
    struct Case {
        const char* name;
        bool isAIModel;
        bool isUninstall;
        // Points at a fixture set, so the path inserted through it is seen by the rule reading
        // that set.
        std::set<std::string>* acceptedBy;
        bool eligible;
    };
    // No rule reads this set, so an item inserted here stays accepted by nobody.
    std::set<std::string> none;
    const Case cases[] = {
        {"model refused by its own rule", true, false, &largeFiles, false},
        {"model", true, false, &aiModels, true},
        {"large file", false, false, &largeFiles, true},
        {"model file picked as a large file", false, false, &aiModels, true},
        {"uninstall item", false, true, &uninstall, true},
        {"uninstall item its guard refuses", false, true, &largeFiles, false},
        {"large file only the uninstall guard takes", false, false, &uninstall, false},
        {"tool", false, false, &commandLine, true},
        {"nobody's", false, false, &none, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Leaves one accepting set per round, so the outcome can be traced to a single rule.
        largeFiles.clear(), aiModels.clear(), uninstall.clear(), commandLine.clear();
        const auto item = home.writeFile(std::string("Downloads/") + test.name, "x");
        test.acceptedBy->insert(item.string());
        const FileDeleter::PathSet ai = test.isAIModel ? FileDeleter::PathSet{item.string()} : FileDeleter::PathSet{};
        const FileDeleter::PathSet uninstalling =
            test.isUninstall ? FileDeleter::PathSet{item.string()} : FileDeleter::PathSet{};
        // The arguments go by position: items, display names, sizes, model paths, paths the helper
        // may move, a further path set, progress, and last the uninstall paths. Several neighbours
        // are path sets, so swapped arguments could still compile.
        const auto report =
            deleter().deleteUserSelectedFiles({item}, {}, {{item.string(), 1}}, ai, {}, {}, {}, uninstalling);
        EXPECT_EQ(report.deletedItems.size(), test.eligible ? 1u : 0u);
        EXPECT_EQ(fs::exists(item), !test.eligible);
        if (!test.eligible) {
            ASSERT_EQ(report.skippedItems.size(), 1u);
            EXPECT_EQ(report.skippedItems[0].reason, SkippedDeletionItem::skippedForSafety);
            EXPECT_TRUE(report.skippedItems[0].isUserVisible);
            // The route repeats how the item was marked in the call. Its middle flag stands for
            // helper eligibility and is false because the fifth argument was empty.
            EXPECT_EQ(report.skippedItems[0].route,
                      DeletionRoute::userSelected(test.isAIModel, false, test.isUninstall));
        }
    }
}

// Neither item has an entry in the size map. The folder must then be reported with the figure
// FolderSizing gives, and the file with its length.
TEST_F(UserSelectedTest, MeasuresAFolderPickedWithoutASize) {
    const auto folder = home.makeFolder("Downloads/Models");
    home.writeFileOfSize("Downloads/Models/weights.bin", 40000);
    const auto file = home.writeFileOfSize("Downloads/movie.mov", 1234);
    largeFiles = {folder.string(), file.string()};
    // Has to run before the deletion, which takes the folder away from this path. A failed
    // measurement becomes 0 and is caught by the check against 40000.
    const auto measured = FolderSizing::directoryByteSizeIfMeasurable(folder).value_or(0);
    ASSERT_GE(measured, 40000);

    const auto report =
        deleter().deleteUserSelectedFiles({folder, file}, {{file.string(), "Movie"}}, {}, {}, {}, {}, progress());
    ASSERT_EQ(report.deletedItems.size(), 2u);
    EXPECT_EQ(report.deletedItems[0].sizeBytes, measured);
    EXPECT_EQ(report.deletedItems[1].sizeBytes, 1234);  // a file counts its length
    EXPECT_EQ(report.bytesMovedToTrash, measured + 1234);
    EXPECT_EQ(report.bytesRemovedDirectly, 0);
    // Events come in pairs, in request order. The folder has no display name and appears under its
    // own name, while the file appears as the supplied "Movie". Each "finished" carries that
    // item's bytes and not a running total, hence 1234 for the second.
    EXPECT_EQ(events, (std::vector<std::string>{"start Models", "finished " + std::to_string(measured), "start Movie",
                                                "finished 1234"}));
}

// A figure that is not a size is no known size: the folder is measured.
TEST_F(UserSelectedTest, AFolderOfFiftyThousandFilesWithoutASizeGoesWithItsRealSize) {
    const auto folder = home.makeFolder("Downloads/Dataset");
    // 100 folders of 500 one-byte files make the fifty thousand. File names run from 0 to 499 in
    // every folder.
    for (int sub = 0; sub < 100; ++sub) {
        const auto part = home.makeFolder("Downloads/Dataset/part" + std::to_string(sub));
        for (int file = 0; file < 500; ++file) {
            const int fd = ::open((part / std::to_string(file)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, "x", 1), 1);
            ::close(fd);
        }
    }
    // Taken once, before the first round moves the tree. It stays valid for all rounds because
    // each one ends by renaming the same tree back.
    const auto expected = fixtures::gnuDu(folder);
    ASSERT_TRUE(expected);
    largeFiles = {folder.string()};
    // The rounds pass no size, then -4096, then 2^60 (1152921504606846976). The last is positive
    // and fits the type, so a mere sign check would let it into the report.
    for (const std::optional<std::int64_t> given : {std::optional<std::int64_t>(), std::optional<std::int64_t>(-4096),
                                                    std::optional<std::int64_t>(std::int64_t{1} << 60)}) {
        FileDeleter::SizeMap sizes;
        if (given) sizes[folder.string()] = *given;
        const auto report = deleter().deleteUserSelectedFiles({folder}, {}, sizes);
        ASSERT_EQ(report.deletedItems.size(), 1u);
        EXPECT_EQ(report.deletedItems[0].sizeBytes, *expected);
        EXPECT_EQ(report.bytesMovedToTrash, *expected);
        // Back for the next figure.
        fs::rename(homeTrash() / "files/Dataset", folder);
        // In the freedesktop trash layout the record in info reserves the name. If it stayed, the
        // next round's folder could be filed under another name and the rename from files/Dataset
        // would fail.
        fs::remove(homeTrash() / "info/Dataset.trashinfo");
    }
}

// The rule accepts the file and the rename fails with EACCES, but the fifth argument is left out.
// The failure then keeps its plain permission reason and no request reaches the helper.
TEST_F(UserSelectedTest, WithoutEligiblePathsTheHelperIsNeverAsked) {
    const auto a = home.writeFile("Downloads/a", "a");
    largeFiles = {a.string()};
    refusing.renameError = EACCES;
    calls = &refusing;
    fullDiskAccess = true;
    const auto report = deleter().deleteUserSelectedFiles({a}, {}, {{a.string(), 1}});
    ASSERT_EQ(report.failedItems.size(), 1u);
    EXPECT_EQ(report.failedItems[0].reason, Reason::permissionDenied);
    EXPECT_TRUE(mover.requests().empty());
}

TEST_F(UserSelectedTest, OffersTheHelperOnlyFailuresItMayMove) {
    const auto helped = home.writeFile("Downloads/helped", "1");        // unknown: sent
    const auto busy = home.writeFile("Downloads/busy", "2");            // in use: never sent
    const auto vanished = home.writeFile("Downloads/vanished", "3");    // gone before the fallback
    const auto elsewhere = home.writeFile("Downloads/elsewhere", "4");  // another volume
    const auto notEligible = home.writeFile("Downloads/mine", "5");     // not marked for the helper
    for (const auto& item : {helped, busy, vanished, elsewhere, notEligible}) largeFiles.insert(item.string());
    // Four of the five paths are listed; the fifth stays out so that missing eligibility is tested
    // beside the other obstacles.
    const FileDeleter::PathSet eligible{helped.string(), busy.string(), vanished.string(), elsewhere.string()};
    // Each branch returns an error, so an item can be deleted only through the helper. The
    // vanished file is removed inside the call: it still exists when the deletion starts and is
    // missing by the time the fallback looks at it.
    collaborators.trash = [&](const fs::path& item) -> std::optional<FileError> {
        if (item == busy) return FileError::posix(EBUSY);
        if (item == vanished) fs::remove(item);
        return FileError::posix(EIO);
    };
    collaborators.appLocations.isOnHomeVolume = [&](const std::string& path, const fs::path&) {
        return path != elsewhere.string();
    };

    const auto report =
        deleter().deleteUserSelectedFiles({helped, busy, vanished, elsewhere, notEligible},
                                          {{helped.string(), "Helped"}}, {}, {}, eligible, {}, progress());

    // One request with one path: the other four are filtered out before the helper is called, not
    // rejected by it.
    EXPECT_EQ(mover.requests(), (std::vector<std::vector<fs::path>>{{helped}}));
    ASSERT_EQ(report.deletedItems.size(), 1u);
    EXPECT_EQ(report.deletedItems[0].path, helped.string());
    EXPECT_EQ(report.deletedItems[0].displayName, "Helped");
    EXPECT_FALSE(fs::exists(helped));
    ASSERT_EQ(report.failedItems.size(), 4u);
    // Failures keep the request order with the helped item taken out: busy is 0, vanished 1,
    // elsewhere 2 and notEligible 3. Reordering the call above would break these indexes.
    EXPECT_EQ(report.failedItems[0].reason, Reason::inUse);
    EXPECT_EQ(report.failedItems[0].route, DeletionRoute::userSelected(false, true));
    EXPECT_EQ(report.failedItems[3].route, DeletionRoute::userSelected(false, false));
    // The last event carries the bytes of the item the helper moved, although that item comes
    // first in the request.
    EXPECT_EQ(events.back(), "finished " + std::to_string(report.deletedItems[0].sizeBytes));
}

// Every rename fails with EACCES, so each of the three bundles needs the helper. Only the one it
// can move is sent; the others keep their place on disk and get a reason that tells the user what
// stands in the way.
TEST_F(UserSelectedTest, AppBundlesTheHelperCannotMoveAreRelabelled) {
    const auto applications = home.roots().applications;
    const auto extra = home.base() / "Extra Apps";
    // The extra folder counts as an application root too, so Added.app is not turned down for
    // lying outside the known roots.
    collaborators.appLocations.applicationRoots = [&](const fs::path& h) {
        return std::vector<std::string>{applications.string(), (h / "Applications").string(), extra.string()};
    };
    const auto reachable = makeBundle(applications, "Reachable.app");
    const auto sealed = makeBundle(applications, "Sealed.app");
    // The value is empty, so the presence of the attribute is what marks the bundle. The
    // filesystem must support user attributes, or the assertion ends the test here.
    ASSERT_EQ(::lsetxattr(sealed.c_str(), "user.com.apple.rootless", "", 0, 0), 0);
    const auto userAdded = makeBundle(extra, "Added.app");
    const std::vector<fs::path> bundles{reachable, sealed, userAdded};
    FileDeleter::PathSet chosen;
    for (const auto& bundle : bundles) chosen.insert(bundle.string());
    refusing.renameError = EACCES;
    calls = &refusing;
    // Requests are read from this local helper, since it takes the place of the fixture's mover
    // for this test.
    FakePrivilegedMover helper;
    collaborators.privilegedMover = helper.mover();

    const auto report = deleter().deleteUserSelectedFiles(bundles, {}, {}, {}, chosen, chosen, {}, chosen);

    EXPECT_EQ(helper.requests(), (std::vector<std::vector<fs::path>>{{reachable}}));
    ASSERT_EQ(report.deletedItems.size(), 1u);
    EXPECT_EQ(report.deletedItems[0].path, reachable.string());
    ASSERT_EQ(report.failedItems.size(), 2u);
    EXPECT_EQ(report.failedItems[0].path, sealed.string());
    EXPECT_EQ(report.failedItems[0].reason, Reason::systemProtected);
    EXPECT_EQ(report.failedItems[1].path, userAdded.string());
    EXPECT_EQ(report.failedItems[1].reason, Reason::moveInFinder);
    EXPECT_TRUE(fs::exists(sealed));
    EXPECT_TRUE(fs::exists(userAdded));
}

// Whether the helper is missing or its client throws, the item must end as a needsAdministrator
// failure and the exception must not leave the deleter. The file stays in place, which lets the
// second round use it again.
TEST_F(UserSelectedTest, AnUnreachableHelperLeavesCandidatesNeedingSetUp) {
    const auto item = home.writeFile("Downloads/locked", "x");
    largeFiles = {item.string()};
    refusing.renameError = EPERM;
    calls = &refusing;
    fullDiskAccess = true;
    const std::pair<const char*, PrivilegedUninstall::Mover> movers[] = {
        {"no helper", PrivilegedUninstall::moveToTrash},
        {"a helper client that throws",
         [](const std::vector<fs::path>&) -> PrivilegedMoveResult { throw std::runtime_error("connection lost"); }},
    };
    for (const auto& [name, helper] : movers) {
        SCOPED_TRACE(name);
        collaborators.privilegedMover = helper;
        const auto report = deleter().deleteUserSelectedFiles({item}, {}, {}, {}, {item.string()});
        ASSERT_EQ(report.failedItems.size(), 1u);
        EXPECT_EQ(report.failedItems[0].reason, Reason::needsAdministrator);
        EXPECT_TRUE(report.deletedItems.empty());
        EXPECT_TRUE(fs::exists(item));
    }
    // The counter runs on across both rounds, so one question in each gives 2.
    EXPECT_EQ(fullDiskAccessQuestions, 2);  // once per run
}

}  // namespace
