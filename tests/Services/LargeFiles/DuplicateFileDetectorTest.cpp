/*
 * Checks how files of equal content are grouped into sets, and how such a set is checked again
 * before its extra copies move. Rows go into findDuplicates, which gives an index of groups named
 * by the SHA-256 of their content; recheck later takes that digest with the keeper and copy paths
 * and reads the disk anew. Most tests use the fixture's detector, whose opener counts opens and
 * runs a hook first, so they can see what was read and step in at that moment. The last part
 * repeats both calls in a second process where one folder is mounted twice.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <fmt/format.h>
#include <openssl/evp.h>

#include "Services/LargeFiles/DuplicateFileDetector.h"
#include "Utilities/StandardizedPath.h"
#include "support/FileText.h"
#include "support/MountedMirror.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace vantorel::fixtures;
namespace fs = std::filesystem;

namespace {

// Works out the digest apart from the detector, so that group names are checked against a second
// source. The 32 bytes become 64 lower case hex digits, two for each byte with a leading zero
// kept.
std::string sha256Hex(const std::string& content) {
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(content.data(), content.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

class DuplicateDetection : public ::testing::Test {
protected:
    TempHome home;
    // Atomic, so the count stays right even if the opener is called from more than one thread.
    std::atomic<int> opens{0};
    // Does nothing unless a test replaces it. The opener looks it up at each call, so a
    // replacement also takes effect for a detector that already exists.
    std::function<void(const std::string&)> beforeOpen = [](const std::string&) {};

    // The opener keeps a pointer to the fixture, so a detector made here must not outlive the test
    // that made it.
    DuplicateFileDetector detector() {
        return DuplicateFileDetector([this](const std::string& path) {
            ++opens;
            beforeOpen(path);
            return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        });
    }

    LargeFile write(const std::string& relative, const std::string& content) {
        return rowAt(home.writeFile(relative, content));
    }
    // The row always claims a size of 1 byte, whatever is on disk. Groups must therefore take
    // their length from the file itself, as the 12 expected for "same content" shows.
    static LargeFile rowAt(const fs::path& path) { return LargeFile::make({.path = path, .sizeBytes = 1}); }
    // Turns the absolute ids into paths relative to the home and keeps the order of sets and
    // members, so that the expectations check that order too.
    std::vector<std::vector<std::string>> sets(const DuplicateIndex& index) const {
        std::vector<std::vector<std::string>> result;
        for (const auto& group : index.groups()) {
            std::vector<std::string> names;
            for (const auto& id : group.fileIDs) names.push_back(fs::path(id).lexically_relative(home.home()).string());
            result.push_back(names);
        }
        return result;
    }
};

TEST_F(DuplicateDetection, IdenticalFilesFormOneSetNamedByTheirContent) {
    const auto b = write("b.bin", "same content"), a = write("a.bin", "same content");
    // Also 12 bytes long, so the length alone cannot keep it out of the set; only its content
    // does.
    const auto other = write("other.bin", "else content");
    const auto index = detector().findDuplicates({b, other, a});
    ASSERT_EQ(index.groups().size(), 1u);
    const auto& group = index.groups().front();
    EXPECT_EQ(group.id, sha256Hex("same content"));
    // The rows went in as b, other, a and come out as a, b: the order of the input does not carry
    // over.
    EXPECT_EQ(group.fileIDs, (std::vector<std::string>{a.id, b.id}));
    EXPECT_EQ(group.sizeBytes, 12);
}

TEST_F(DuplicateDetection, DistinctLengthsEmptyFilesAndOddRowsOpenNothing) {
    auto folder = rowAt(home.makeFolder("folder"));
    // Both of its component files hold 2 bytes, the same length as "two". If this row were taken
    // for a single file, the two would share a length and be opened, and the count below would not
    // stay 0.
    auto several = write("x.bin", "xx");
    several.componentPaths.push_back(home.writeFile("y.bin", "xx"));
    const std::vector<LargeFile> rows{
        write("one", "1"), write("two", "22"),         write("e1", ""), write("e2", ""), folder,
        several,           rowAt(home.path("missing"))};
    EXPECT_TRUE(detector().findDuplicates(rows).isEmpty());
    // The two empty files do share a length, so equal length 0 must be ruled out before anything
    // is opened.
    EXPECT_EQ(opens, 0);
    EXPECT_TRUE(detector().findDuplicates({}).isEmpty());
}

TEST_F(DuplicateDetection, HardLinksNeverFormASetAndOneFileCountsOnceThroughTwoRows) {
    const auto original = write("linked/a.bin", "payload");
    // Both names lead to one file on disk, so removing either would free nothing. That is known
    // before any content is read, as the count of 0 shows.
    fs::create_hard_link(original.path, home.path("linked/b.bin"));
    EXPECT_TRUE(detector().findDuplicates({original, rowAt(home.path("linked/b.bin"))}).isEmpty());
    EXPECT_EQ(opens, 0);

    const auto file = write("real/a.bin", "payload2");
    home.makeSymlink("through", home.path("real"));
    const auto viaLink = rowAt(home.path("through/a.bin"));
    const auto copy = write("copy.bin", "payload2");
    const auto index = detector().findDuplicates({file, viaLink, copy});
    // Three rows go in, but the link and the real path are one file. It is listed once, under its
    // real path, beside the one true copy.
    EXPECT_EQ(sets(index), (std::vector<std::vector<std::string>>{{"copy.bin", "real/a.bin"}}));
}

TEST_F(DuplicateDetection, SamplesTakeTheHeadAndTheTailAndTheWholeContentDecides) {
    // 65,536 and 65,537 bytes lie on both sides of 64 KiB. The files of the second length differ
    // from each other only in the last byte, at index 65,536, so a sample of the head alone could
    // miss it.
    const std::string whole(65'536, 'a');
    std::string longer(65'537, 'a');
    std::string middle(200'000, 'm');
    std::string middleOther = middle;
    middleOther[100'000] = 'x';  // same head and tail, other middle
    std::string tailOther = longer;
    tailOther.back() = 'z';
    const auto index = detector().findDuplicates({
        write("w1", whole),
        write("w2", whole),
        write("l1", longer),
        write("l2", longer),
        write("l3", tailOther),
        write("m1", middle),
        write("m2", middleOther),
    });
    // The l files come before the w files although the w rows went in first.
    EXPECT_EQ(sets(index), (std::vector<std::vector<std::string>>{{"l1", "l2"}, {"w1", "w2"}}));
    // Every file is sampled; the middle pair shares its sample and so is
    // read whole too, the other tail is not.
    EXPECT_EQ(opens, 7 + 6);
}

TEST_F(DuplicateDetection, FiveFilesOfOneLengthGiveTheirTwoSets) {
    // One length does not mean one set: the five files share 4 bytes as their length and are split
    // by content into three and two, with the rows mixed on purpose.
    const auto index = detector().findDuplicates(
        {write("a1", "aaaa"), write("b1", "bbbb"), write("a2", "aaaa"), write("b2", "bbbb"), write("a3", "aaaa")});
    ASSERT_EQ(index.groups().size(), 2u);
    EXPECT_EQ(sets(index), (std::vector<std::vector<std::string>>{{"a1", "a2", "a3"}, {"b1", "b2"}}));
    EXPECT_EQ(index.groups()[0].id, sha256Hex("aaaa"));
    EXPECT_EQ(index.groups()[1].id, sha256Hex("bbbb"));
}

TEST_F(DuplicateDetection, AFileThatCannotBeReadDropsOutAndLeavesNoSetOfOne) {
    const auto a = write("a", "same"), b = write("b", "same"), c = write("c", "same");
    // The detector hands its opener the standardized path, so the comparison needs the same form;
    // otherwise b would be opened like the others.
    const auto bPath = standardizedPath(b.path);
    auto refusing = DuplicateFileDetector(
        [&](const std::string& path) { return path == bPath ? -1 : ::open(path.c_str(), O_RDONLY); });
    EXPECT_EQ(refusing.findDuplicates({a, b, c}).groups().front().fileIDs, (std::vector<std::string>{a.id, c.id}));
    // With b refused only a is left, and a single file has no duplicate to report.
    EXPECT_TRUE(refusing.findDuplicates({a, b}).isEmpty());
}

TEST_F(DuplicateDetection, CancellingGivesTheEmptyIndex) {
    const auto a = write("a", "same"), b = write("b", "same");
    std::stop_source stop;
    stop.request_stop();
    EXPECT_TRUE(detector().findDuplicates({a, b}, stop.get_token()).isEmpty());

    std::stop_source midway;
    // The stop comes at the first open, after the search has begun. Whatever was found by then is
    // dropped, not returned as a partial index.
    beforeOpen = [&](const std::string&) { midway.request_stop(); };
    EXPECT_TRUE(detector().findDuplicates({a, b}, midway.get_token()).isEmpty());
}

// ---- The re-check before extra copies move ------------------------------------------

// A set of three copies of one content as a scan found it; each case then
// changes the disk as a user might between the scan and the confirmation.
class DuplicateRecheckTest : public DuplicateDetection {
protected:
    static constexpr const char* content = "the set's content";

    DuplicateRecheckTest() { writeSet(); }

    void writeSet() {
        // The whole folder goes first, so links and extra names left by an earlier case cannot
        // reach the next one. The error code keeps remove_all from throwing.
        std::error_code ignored;
        fs::remove_all(home.path("set"), ignored);
        keeper = home.writeFile("set/Music/song.mp3", content);
        first = home.writeFile("set/Downloads/song.mp3", content);
        second = home.writeFile("set/Desktop/song copy.mp3", content);
    }

    // The digest comes from the constant and not from the disk, so it still names the content of
    // the scan after a case has changed the files. The answers in copyHolds follow the order of
    // the copies here: first, then second.
    DuplicateRecheckSet set() const { return {sha256Hex(content), keeper.string(), {first.string(), second.string()}}; }
    DuplicateRecheck recheck() {
        // One set in must give one answer out. Any other count is turned into a default answer
        // instead of reading an element that may not exist.
        const auto answers = detector().recheck({set()});
        return answers.size() == 1 ? answers.front() : DuplicateRecheck{};
    }

public:
    // Public because the case lambdas reach them through a DuplicateRecheckTest reference, which
    // protected access does not allow from the class that TEST_F derives.
    fs::path keeper, first, second;
};

TEST_F(DuplicateRecheckTest, EachCopyHoldsOnlyWhileItAndTheKeeperStillCarryTheSetsContent) {
    struct Case {
        const char* name;
        std::function<void(DuplicateRecheckTest&)> change;
        DuplicateRecheck expected;
    };
    // Removes the old file first, so the name gets a new one and other names of the old file keep
    // their content. The temporary stream closes at the end of its statement, so the text is on
    // disk before the check runs.
    const auto replace = [](const fs::path& path, const std::string& text) {
        fs::remove(path);
        std::ofstream(path) << text;
    };
    // Expected values read as keeper, then the copies in order. The replacement texts have the
    // same 17 bytes of length as the set's content, so only a fresh digest can tell them apart. A
    // deleted keeper is the one case that also sets the third field to false; the others leave its
    // default.
    const std::vector<Case> cases{
        {"nothing changed", [](auto&) {}, {true, {true, true}}},
        {"a copy rewritten with other bytes of the same length",
         [&](auto& t) { replace(t.first, "the set's CONTENT"); },
         {true, {false, true}}},
        {"a copy grown", [&](auto& t) { std::ofstream(t.second, std::ios::app) << "!"; }, {true, {true, false}}},
        {"a copy deleted", [](auto& t) { fs::remove(t.second); }, {true, {true, false}}},
        {"a copy replaced by a link to the keeper",
         [](auto& t) {
             // The link still leads to the right bytes, but moving it would free no copy, and what
             // counts is the item at the path itself.
             fs::remove(t.first);
             fs::create_symlink(t.keeper, t.first);
         },
         {true, {false, true}}},
        {"the keeper deleted", [](auto& t) { fs::remove(t.keeper); }, {false, {false, false}, false}},
        {"the keeper replaced by another file of its name",
         [&](auto& t) { replace(t.keeper, "another content!!"); },
         {false, {false, false}}},
        {"the keeper replaced by a link to a copy",
         [](auto& t) {
             // The keeper now depends on the first copy: if that copy moved, the link would lead
             // nowhere and the content would be lost.
             fs::remove(t.keeper);
             fs::create_symlink(t.first, t.keeper);
         },
         {false, {false, false}}},
        {"a copy hard-linked to the keeper",
         [](auto& t) {
             // Keeper and copy are now one file, and the whole set fails, even the untouched first
             // copy. In the next case the second name lies outside the set, and only the copy that
             // has it fails.
             fs::remove(t.second);
             fs::create_hard_link(t.keeper, t.second);
         },
         {false, {false, false}}},
        {"a copy hard-linked elsewhere",
         [](auto& t) { fs::create_hard_link(t.first, t.first.parent_path() / "kept elsewhere.mp3"); },
         {true, {false, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the change, since the previous case left its own damage on disk.
        writeSet();
        c.change(*this);
        const auto answer = recheck();
        EXPECT_EQ(answer, c.expected);
        // The short answer is true for just one outcome, a keeper that holds with both copies; one
        // false anywhere must turn it off.
        EXPECT_EQ(answer.everyCopyHolds(), (c.expected == DuplicateRecheck{true, {true, true}}));
    }
}

TEST_F(DuplicateRecheckTest, AFileWrittenToAsItIsOpenedDoesNotHold) {
    const auto written = standardizedPath(first);
    const auto answers = DuplicateFileDetector([&](const std::string& path) {
                             // The open comes before the write, so the file changes while the
                             // detector's descriptor already exists. Opening the stream with in
                             // and out keeps the other 16 bytes, where out alone would cut the
                             // file down to one.
                             const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                             // The same byte again: only the write itself shows.
                             if (path == written) std::ofstream(path, std::ios::in | std::ios::out) << "t";
                             return descriptor;
                         }).recheck({set()});
    ASSERT_EQ(answers.size(), 1u);
    // Content and length are the same as before, yet the copy does not hold: a file in use during
    // the check counts as changed. The keeper and the other copy are not affected.
    EXPECT_EQ(answers[0], (DuplicateRecheck{true, {false, true}}));
}

TEST_F(DuplicateRecheckTest, WithoutTheScansDigestOrWhenStoppedNothingHoldsAndNothingIsRead) {
    auto unnamed = set();
    // Not a SHA-256 in hex, so there is nothing to compare the content with, and the answer is
    // given without opening a file.
    unnamed.id = "holiday";
    EXPECT_EQ(detector().recheck({unnamed}), (std::vector<DuplicateRecheck>{{false, {false, false}}}));
    EXPECT_EQ(opens, 0);

    std::stop_source stop;
    stop.request_stop();
    // A stopped check still gives one answer for each set, with nothing held, so a caller can
    // match answers to sets by position.
    EXPECT_EQ(detector().recheck({set(), set()}, stop.get_token()),
              (std::vector<DuplicateRecheck>(2, {false, {false, false}})));
    EXPECT_TRUE(detector().recheck({}).empty());
}

TEST_F(DuplicateRecheckTest, ReadingTheSetAgainLeavesEveryAccessTimeAsItWas) {
    // Both times are set 400 days back. Under the usual relatime mount option a read renews an
    // access time that is not newer than the modification time or is over a day old, so an
    // ordinary read would show here.
    const auto past = std::chrono::system_clock::now() - std::chrono::hours(24 * 400);
    const std::vector<fs::path> files{keeper, first, second};
    for (const auto& file : files) {
        const auto relative = file.lexically_relative(home.home()).string();
        home.setModificationTime(relative, past);
        home.setAccessTime(relative, past);
    }
    const auto accessed = [](const fs::path& file) {
        struct stat status {};
        ::stat(file.c_str(), &status);
        // Whole seconds are enough, since a renewed access time would jump by 400 days.
        return status.st_atim.tv_sec;
    };
    std::vector<time_t> before;
    for (const auto& file : files) before.push_back(accessed(file));

    const auto rows = std::vector<LargeFile>{rowAt(keeper), rowAt(first), rowAt(second)};
    // Uses the detector's own opener. The fixture's opener uses plain flags that let a read renew
    // the access time, so it would spoil the measurement. The two assertions also prove that the
    // contents were really compared and not skipped.
    ASSERT_EQ(DuplicateFileDetector().findDuplicates(rows).groups().size(), 1u);
    ASSERT_TRUE(DuplicateFileDetector().recheck({set()}).front().everyCopyHolds());

    std::vector<time_t> after;
    for (const auto& file : files) after.push_back(accessed(file));
    EXPECT_EQ(after, before);
}

// ---- One file seen through two mounts -----------------------------------------------

// Music is mounted again at Mirror.
using fixtures::MountedMirror;
using fixtures::mountedMirrors;

// Set in the copy of the test that runs inside the mount namespace: the home
// whose files it compares and reports on.
constexpr const char* mountedDuplicatesHome = "VANTOREL_MOUNTED_DUPLICATES_HOME";
constexpr const char* mirroredSong = "the mirrored song's bytes";

class DuplicatesAcrossMounts : public DuplicateDetection, public ::testing::WithParamInterface<MountedMirror> {
protected:
    // Inside the namespace: the sets found and the re-check's answer, written
    // where the outer test reads them.
    static void reportOn(const fs::path& base) {
        // Gives the row by the path as asked for, so the Music and Mirror names of one file reach
        // the detector as two separate rows.
        const auto row = [&](const char* relative) { return rowAt(base / relative); };
        const DuplicateFileDetector detector;
        // Lies in the home that both processes share, so the outer test can read it after the
        // mount namespace is gone.
        std::ofstream report(base / "duplicates-report.txt");
        // Guards the rest of the report: without a working mirror, finding no set of the song and
        // its mirror would prove nothing. Truth values are written as 0 and 1.
        report << "mirror shows the song: " << fs::exists(base / "Mirror/song.mp3") << "\n";
        const auto alone = detector.findDuplicates({row("Music/song.mp3"), row("Mirror/song.mp3")});
        report << "sets of the song and its mirror: " << alone.groups().size() << "\n";
        // With a true copy added there is one set of two members, and the mirrored file appears in
        // it once, under its Music path.
        const auto withCopy =
            detector.findDuplicates({row("Music/song.mp3"), row("Mirror/song.mp3"), row("Downloads/song.mp3")});
        for (const auto& group : withCopy.groups()) {
            report << "set:";
            for (const auto& id : group.fileIDs) report << " " << fs::path(id).lexically_relative(base).string();
            report << "\n";
        }
        // The keeper is named by its mirror path. The Music path is the same file and must not
        // hold as a copy, while the one in Downloads does, which gives the "0 1" expected below.
        const auto answers =
            detector.recheck({{sha256Hex(mirroredSong),
                               (base / "Mirror/song.mp3").string(),
                               {(base / "Music/song.mp3").string(), (base / "Downloads/song.mp3").string()}}});
        for (const auto& answer : answers) {
            report << "keeper holds: " << answer.keeperHolds << ", copies hold:";
            for (const bool holds : answer.copyHolds) report << " " << holds;
            report << "\n";
        }
    }
};

// An overlay gives the file of its lower folder another device number: the
// mirror is the very same file, never a copy of it to move.
TEST_P(DuplicatesAcrossMounts, AFileSeenThroughASecondMountIsNeverItsOwnCopy) {
    // The same test runs twice. The outer run finds the variable unset, prepares the home and
    // starts itself again; the inner run finds it set, writes the report and returns before any of
    // the setup.
    if (const char* base = std::getenv(mountedDuplicatesHome)) return reportOn(base);

    if (const auto refusal = fixtures::mountNamespaceRefusal())
        GTEST_SKIP() << "this machine refuses a private mount namespace (unshare -m): " << *refusal;

    // Written before the inner run starts, since that run only mounts and reads these files.
    // Mirror must exist as an empty folder to serve as the mount point.
    home.writeFile("Music/song.mp3", mirroredSong);
    home.writeFile("Downloads/song.mp3", mirroredSong);
    home.makeFolder("Mirror");
    const fs::path scratch = home.makeFolder("scratch");
    const auto output = fixtures::rerunWithMirror(GetParam(), home.path("Music"), home.path("Mirror"), scratch,
                                                  mountedDuplicatesHome, home.home().string());
    ASSERT_TRUE(output);
    ASSERT_EQ(output->status, 0) << output->stdout << output->stderr;

    EXPECT_EQ(fixtures::readText(home.path("duplicates-report.txt")),
              "mirror shows the song: 1\n"
              "sets of the song and its mirror: 0\n"
              "set: Downloads/song.mp3 Music/song.mp3\n"
              "keeper holds: 1, copies hold: 0 1\n");
    EXPECT_FALSE(fs::exists(home.path("Mirror/song.mp3"))) << "the mount stayed in its namespace";
}

// Runs the test once for each kind of mirror. GoogleTest makes part of the test name from
// param.name, so the names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Mirrors, DuplicatesAcrossMounts, ::testing::ValuesIn(mountedMirrors),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
