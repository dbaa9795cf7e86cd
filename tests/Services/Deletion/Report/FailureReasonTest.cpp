/*
 * Checks how a failed removal becomes a reason the user can act on, and what the failure card then
 * says. A file error is classified by domain and code first and by its text only when the code is
 * in no table. The simulator tool's output has its own classifier, which looks at the exit status,
 * the timeout and the text. A permission refusal is judged further by whether disk access was
 * granted and by protection marks on the item or its parent. An empty result means the item was
 * already gone, so there is no failure to show.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "Services/Deletion/Report/CleanFailureReason.h"
#include "Services/Deletion/Report/FileProtection.h"
#include "support/TempHome.h"

using namespace vantorel;
using Reason = CleanFailureReason;
using Domain = FileError::Domain;

namespace {

struct ErrorCase {
    Domain domain;
    int code;
    const char* description;
    std::optional<Reason> expected;  // none: already gone
};

// The code wins over the text, and the domain decides which table is read. ENOENT is 2, so posix 2
// means already gone, while code 2 in the other domain falls through to its text and ends as
// unknown. The text match ignores case: "Text file BUSY" still yields inUse, and both "Read Only"
// and "read-only" yield systemProtected.
TEST(CleanFailureReason, ClassifiesEachErrorByItsTable) {
    const ErrorCase cases[] = {
        {Domain::cocoa, 4, "no such file", std::nullopt},
        {Domain::cocoa, 260, "couldn't be opened", std::nullopt},
        {Domain::posix, ENOENT, "No such file or directory", std::nullopt},
        {Domain::cocoa, 257, "no permission", Reason::needsFullDiskAccess},
        {Domain::cocoa, 513, "no permission", Reason::needsFullDiskAccess},
        {Domain::cocoa, 255, "locking", Reason::inUse},
        {Domain::cocoa, 642, "read-only volume", Reason::systemProtected},
        {Domain::posix, EPERM, "Operation not permitted", Reason::needsFullDiskAccess},
        {Domain::posix, EACCES, "Permission denied", Reason::needsFullDiskAccess},
        {Domain::posix, EBUSY, "Device or resource busy", Reason::inUse},
        {Domain::posix, EROFS, "Read-only file system", Reason::systemProtected},
        {Domain::posix, ELOOP, "\"app\" on the way to the item is a symbolic link", Reason::safetySkipped},
        // Codes outside the tables are judged by their text.
        {Domain::cocoa, 3328, "The Trash is not supported on this volume", Reason::unknown},
        {Domain::posix, ENOSPC, "No space left on device", Reason::unknown},
        {Domain::posix, EXDEV, "no usable Trash on the volume", Reason::unknown},
        {Domain::posix, ETXTBSY, "Text file BUSY", Reason::inUse},
        {Domain::other, 0, "The file is IN USE by another app", Reason::inUse},
        {Domain::other, 0, "The volume is Read Only", Reason::systemProtected},
        {Domain::other, 0, "volume is read-only", Reason::systemProtected},
        {Domain::other, 2, "something else", Reason::unknown},
    };
    for (const auto& test : cases) {
        // The description is also passed in as the error's own text, so changing a label in the
        // last rows can change the classification.
        SCOPED_TRACE(test.description);
        EXPECT_EQ(cleanFailureReasonFrom(FileError{test.domain, test.code, test.description, {}}), test.expected);
    }
}

TEST(CleanFailureReason, RawValuesAreTheExactCaseNames) {
    // The set holds views, not copies, so rawValue must hand back text that outlives the call.
    std::set<std::string_view> names;
    for (auto reason : allCleanFailureReasons) {
        names.insert(rawValue(reason));
        EXPECT_EQ(cleanFailureReasonFromRawValue(rawValue(reason)), reason);
    }
    // A set drops duplicates, so equal sizes mean no two reasons share a name. A shared name would
    // make a stored value read back as the wrong reason.
    EXPECT_EQ(names.size(), std::size(allCleanFailureReasons));
    EXPECT_EQ(cleanFailureReasonFromRawValue("inUse"), Reason::inUse);
    // The lookup is exact, including case, and an unrecognised name gives no value rather than
    // falling back to unknown.
    EXPECT_EQ(cleanFailureReasonFromRawValue("InUse"), std::nullopt);
    EXPECT_EQ(cleanFailureReasonFromRawValue(""), std::nullopt);
}

TEST(CleanFailureReason, CardTextsAndActions) {
    // Reasons left out of this set are expected to offer no retry, so a reason newly added to the
    // full list must be entered here if its card has a retry button.
    const std::set<Reason> retrying = {
        Reason::needsAdministrator, Reason::needsAdministratorAccount, Reason::inUse,  Reason::xcodeLicenseNotAccepted,
        Reason::moveInFinder,       Reason::permissionDenied,          Reason::unknown};
    std::set<std::string> explanations;
    for (auto reason : allCleanFailureReasons) {
        EXPECT_EQ(showsRetry(reason), retrying.count(reason) == 1) << rawValue(reason);
        EXPECT_EQ(showsOpenSettings(reason), reason == Reason::needsFullDiskAccess);
        EXPECT_FALSE(systemImage(reason).empty());
        explanations.insert(explanation(reason));
    }
    // Explanations are collected in a set so that a text copied from one reason to another makes
    // the count fall short.
    EXPECT_EQ(explanations.size(), std::size(allCleanFailureReasons));
    EXPECT_EQ(retryTitle(Reason::needsAdministrator), "Set Up Secure Removal");
    EXPECT_EQ(retryTitle(Reason::needsAdministratorAccount), "Enter Password");
    EXPECT_EQ(retryTitle(Reason::unknown), "Retry");
    EXPECT_EQ(explanation(Reason::inUse), "An app is still using this. Quit it and clean again.");
    EXPECT_EQ(systemImage(Reason::moveInFinder), "externaldrive.fill");
}

TEST(CleanFailureReason, ARefusedPermissionNamesTheFolderThatRefusedIt) {
    const std::string card = explanation(Reason::permissionDenied, "/home/pat/Shared Projects/locked/report.pdf");
    // With only the item's path given, the text names the parent folder, since taking an entry out
    // of a folder changes that folder and not the item.
    EXPECT_EQ(card,
              "You don't have permission to change the folder “/home/pat/Shared Projects/locked”, so Brisklet couldn't "
              "move this out of it.");
    // A trailing slash must not change the folder named. Taken literally, the parent of "build/"
    // is "build" itself, and the card would then blame the item instead of "locked".
    EXPECT_EQ(explanation(Reason::permissionDenied, "/home/pat/locked/build/"),
              explanation(Reason::permissionDenied, "/home/pat/locked/build"));
    // The folder that refused, when the refusal says it is another one.
    EXPECT_EQ(explanation(Reason::permissionDenied, "/home/pat/Shared Projects/locked/report.pdf",
                          "/home/pat/.local/share/Trash/files"),
              "You don't have permission to change the folder “/home/pat/.local/share/Trash/files”, so Brisklet "
              "couldn't move this.");
    // Other reasons read the same whatever the path.
    EXPECT_EQ(explanation(Reason::inUse, "/home/pat/locked/report.pdf"), explanation(Reason::inUse));
}

struct SimctlCase {
    const char* name;
    // No value means the tool could not be started, which differs from a run that started and
    // failed.
    std::optional<ProcessRunner::Output> output;
    Reason expected;
};

// Builds the result of a finished run from what the classifier is tested on; fields not set here
// keep their defaults.
ProcessRunner::Output run(int status, std::string error, bool timedOut = false) {
    ProcessRunner::Output output;
    output.status = status;
    output.stderr = std::move(error);
    output.timedOut = timedOut;
    return output;
}

// The rows fix which sign wins. A timeout beats the licence text, so that row ends as unknown. An
// xcrun error counts only with a failing status: status 72 gives simulatorToolsMissing even with
// leading spaces, while the similar text with status 0 gives unknown. Bytes that are not valid
// UTF-8 also end as unknown, although the text before them would match.
TEST(CleanFailureReason, ReadsTheSimulatorToolsOutput) {
    const SimctlCase cases[] = {
        {"not started", std::nullopt, Reason::simulatorToolsMissing},
        {"timed out", run(15, "You have not agreed to the Xcode license agreements", true), Reason::unknown},
        {"licence", run(69, "Agreeing to the Xcode License requires admin; run xcodebuild -license", false),
         Reason::xcodeLicenseNotAccepted},
        {"licence words", run(1, "please accept the xcode license"), Reason::xcodeLicenseNotAccepted},
        {"service out of date", run(1, "CoreSimulator is out of date. Current version 1"),
         Reason::simulatorServiceNeedsRestart},
        {"service invalid", run(1, "CoreSimulatorService connection became invalid"),
         Reason::simulatorServiceNeedsRestart},
        {"xcrun refused", run(72, "  xcrun: error: unable to find utility \"simctl\"\n"),
         Reason::simulatorToolsMissing},
        {"xcrun text but success", run(0, "xcrun: error: odd"), Reason::unknown},
        {"other failure", run(1, "Invalid device: 1234"), Reason::unknown},
        {"undecodable", run(1, std::string("xcrun: error: \xff\xfe")), Reason::unknown},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(cleanFailureReasonFromSimctl(test.output), test.expected);
    }
}

// Sets the immutable flag on a path; false where this machine does not allow it.
bool setImmutable(const std::filesystem::path& path, bool on) {
    // Read-only access is enough for both ioctls and is the only mode in which a directory can be
    // opened. O_NONBLOCK keeps the open from waiting if the path is a FIFO.
    int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) return false;
    int flags = 0;
    bool done = ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // FS_IOC_SETFLAGS replaces the whole flag word, so the current flags are read first and
        // one bit is changed; writing the bit alone would clear the others.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(file);
    return done;
}

// Gives each test a temporary home and takes the immutable flags off again afterwards. TearDown
// runs before the members are destroyed, so the paths still exist at that point. The order matters
// because an immutable folder refuses removal of its entries, even to their owner.
class ProtectionTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const auto& path : flagged) setImmutable(path, false);
    }
    void makeImmutable(const std::filesystem::path& path) {
        if (!setImmutable(path, true)) GTEST_SKIP() << "this file system does not take the immutable flag here";
        // Recorded only after the flag was really set, so TearDown touches no other path.
        flagged.push_back(path);
    }
    fixtures::TempHome home;
    std::vector<std::filesystem::path> flagged;
};

TEST_F(ProtectionTest, APermissionRefusalWithFullDiskAccessIsJudgedByFileFlags) {
    const auto ordinary = home.writeFile("Library/Caches/plain/file", "x");
    const auto locked = home.writeFile("Library/Caches/locked/file", "x");
    const auto deeper = home.writeFile("Library/Caches/locked/deeper/file", "x");
    // Flags the folder, not the file in it. This has to come after all three files are written,
    // because an immutable folder accepts no new entries.
    makeImmutable(locked.parent_path());
    const auto denied = FileError::posix(EACCES);

    // Counts how often the access question is put, since the resolver should ask only when the
    // answer can change the reason.
    int asked = 0;
    auto granted = [&] {
        ++asked;
        return true;
    };
    EXPECT_EQ(resolvedCleanFailureReason(denied, locked.string(), [] { return false; }), Reason::needsFullDiskAccess);
    // The same error splits three ways: without access it stays needsFullDiskAccess, with access
    // and a flagged parent it is systemProtected, and with access and no flag it is
    // permissionDenied.
    EXPECT_EQ(resolvedCleanFailureReason(denied, locked.string(), granted), Reason::systemProtected);
    EXPECT_EQ(resolvedCleanFailureReason(denied, ordinary.string(), granted), Reason::permissionDenied);
    // With access granted and no flag found, EPERM ends as unknown where EACCES gives
    // permissionDenied.
    EXPECT_EQ(resolvedCleanFailureReason(FileError::posix(EPERM), ordinary.string(), granted), Reason::unknown);
    // The three calls that were passed this callback each asked once; the first call used a
    // callback of its own.
    EXPECT_EQ(asked, 3);
    // Other reasons never ask.
    EXPECT_EQ(resolvedCleanFailureReason(FileError::posix(EBUSY), locked.string(), granted), Reason::inUse);
    EXPECT_EQ(resolvedCleanFailureReason(FileError::posix(ENOENT), locked.string(), granted), std::nullopt);
    EXPECT_EQ(asked, 3);

    EXPECT_TRUE(FileProtection::isImmutable(locked.parent_path().string()));
    // isImmutable looks at the item's own flag, while blocksRemoval also looks at the parent's,
    // because an immutable folder does not let its entries be unlinked or renamed.
    EXPECT_FALSE(FileProtection::isImmutable(locked.string()));
    EXPECT_TRUE(FileProtection::blocksRemoval(locked.string()));
    // Only the parent's flag counts, not the grandparent's.
    EXPECT_FALSE(FileProtection::blocksRemoval(deeper.string()));
}

TEST_F(ProtectionTest, TheRootlessAttributeProtectsTheItemItself) {
    const auto file = home.writeFile("Library/Caches/sip", "x");
    // The attribute sits in the "user." namespace, which Linux lets ordinary processes write. Not
    // all file systems accept it, hence the assertion: without the attribute the checks below
    // would mean nothing.
    ASSERT_EQ(::lsetxattr(file.c_str(), "user.com.apple.rootless", "", 0, 0), 0) << std::strerror(errno);
    EXPECT_TRUE(FileProtection::isRootlessProtected(file.string()));
    EXPECT_TRUE(FileProtection::blocksRemoval(file.string()));
    // A protected parent's attribute does not protect its children.
    const auto child = home.writeFile("Library/Caches/sipfolder/child", "x");
    // Here the mark is on the parent, and unlike the immutable flag it does not carry over to the
    // entries inside.
    ASSERT_EQ(::lsetxattr(child.parent_path().c_str(), "user.com.apple.rootless", "", 0, 0), 0);
    EXPECT_FALSE(FileProtection::blocksRemoval(child.string()));
}

// A path that cannot be examined, or an empty one, counts as unprotected instead of raising an
// error. False therefore means that no protection was found, not that the item exists.
TEST_F(ProtectionTest, UnreadableItemsAreNotProtected) {
    const auto missing = home.path("nothing/here").string();
    EXPECT_FALSE(FileProtection::isImmutable(missing));
    EXPECT_FALSE(FileProtection::isRootlessProtected(missing));
    EXPECT_FALSE(FileProtection::blocksRemoval(missing));
    EXPECT_FALSE(FileProtection::blocksRemoval(""));
}

}  // namespace
