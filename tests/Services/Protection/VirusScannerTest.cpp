/*
 * Tests VirusScanner from two sides. Some tests run the real clamscan on a database of one
 * signature and are skipped where it is not installed; others put a shell script in its place that
 * prints chosen lines and exits with a chosen status, so that parsing, failures, stops and
 * temporary folders can be driven exactly. A scan gives either a Report or a Failure, and reportOf
 * unwraps it where a report is expected. All tests but the last work inside a TempHome; the last
 * one works under /tmp, changes the shared ToolPaths and puts it back.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/ToolPaths.h"
#include "Platform/Trash.h"
#include "Services/Protection/VirusScanner.h"
#include "support/FakeTools.h"
#include "support/FileText.h"
#include "support/TempHome.h"
#include "support/TestSignature.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

// The database is written under the bare name Eicar-Test. ClamAV adds .UNOFFICIAL to names from
// databases it has not signed, so a detection carries the suffix.
constexpr auto signatureName = "Eicar-Test.UNOFFICIAL";

// The real clamscan with a database of one signature, so no download is
// needed and a scan takes a fraction of a second.
struct RealClamscan {
    fs::path database;
    VirusScanner scanner;

    // Gives nothing when clamscan cannot be executed, before any database is written;
    // REQUIRE_CLAMSCAN turns that into a skip.
    static std::optional<RealClamscan> make(const fixtures::TempHome& temp) {
        const fs::path executable = "/usr/bin/clamscan";
        if (::access(executable.c_str(), X_OK) != 0) return std::nullopt;
        const auto database = temp.base() / "clamdb";
        fixtures::writeTestSignatureDatabase(database, "Eicar-Test");
        return RealClamscan{database, VirusScanner{executable, database}};
    }
};

// This has to be a macro: GTEST_SKIP returns from the function it stands in, and from a helper the
// test itself would go on. It leaves `name` as a filled optional, hence the arrow in
// clam->scanner. It expands to two statements, so it cannot be the body of an if without braces.
#define REQUIRE_CLAMSCAN(name, temp)                                                     \
    auto name = RealClamscan::make(temp);                                                \
    if (!name) {                                                                         \
        GTEST_SKIP() << "clamscan is not installed (Debian's clamav package brings it)"; \
    }

// A Failure is recorded without ending the test, and a default Report is handed back, so the
// caller's own expectations still run, against empty detections.
VirusScanner::Report reportOf(const VirusScanner::Result<VirusScanner::Report>& result) {
    if (const auto* failure = std::get_if<VirusScanner::Failure>(&result)) {
        ADD_FAILURE() << "scan failed: " << failure->description;
        return {};
    }
    return std::get<VirusScanner::Report>(result);
}

// Keeps the order of the report, so comparing with a list also checks how the detections are
// sorted.
std::vector<std::string> detectedFiles(const VirusScanner::Report& report) {
    std::vector<std::string> files;
    for (const auto& detection : report.detections) files.push_back(detection.file.string());
    return files;
}

// The two ways a scan runs: with progress (ClamAV prints every file) and
// without (it prints detections only).
class RealScan : public ::testing::TestWithParam<bool> {
protected:
    // The test parameter picks the overload: true passes a progress callback, false passes none.
    // Expectations shared by both ways can then stand in one test body.
    VirusScanner::Report scan(const VirusScanner& scanner, const fs::path& root) {
        VirusScanner::Cancellation cancellation;
        if (!GetParam()) return reportOf(scanner.scan(root, cancellation));
        return reportOf(
            scanner.scan(root, cancellation, [this](const std::string& path) { progress.push_back(path); }));
    }
    // Filled only when the parameter is true; gtest builds a new fixture for each run, so it
    // starts empty.
    std::vector<std::string> progress;
};

}  // namespace

TEST_P(RealScan, FindsSignedFilesWithAwkwardNamesButNotALinkToThem) {
    fixtures::TempHome temp;
    REQUIRE_CLAMSCAN(clam, temp)
    const auto root = temp.makeFolder("scan");
    const auto plain = temp.writeFile("scan/eicar.com", fixtures::testSignatureFile());
    // Both the folder and the file contain a colon and a space, which is also what clamscan prints
    // between a path and its verdict. A parser that split at the first one would cut this path
    // short.
    const auto awkward = temp.writeFile("scan/we: ird/x: y.txt", fixtures::testSignatureFile());
    temp.writeFile("scan/clean.txt", "nothing to see");
    temp.writeFile("scan/empty");
    // The link points at an infected file, so following it would add a third detection under the
    // link's path.
    temp.makeSymlink("scan/link", plain);

    const auto report = scan(clam->scanner, root);
    // eicar.com comes before the folder "we: ird" because e sorts before w.
    EXPECT_EQ(detectedFiles(report), (std::vector<std::string>{plain.string(), awkward.string()}));
    for (const auto& detection : report.detections) EXPECT_EQ(detection.signature, signatureName);
    EXPECT_FALSE(report.incomplete);
    EXPECT_FALSE(report.stopped);
    if (GetParam()) {
        EXPECT_FALSE(progress.empty());
    }
}

TEST_P(RealScan, AFolderNamedWithALineFeedHidesNoVictimAndLeavesTheReportIncomplete) {
    fixtures::TempHome temp;
    REQUIRE_CLAMSCAN(clam, temp)
    const auto root = temp.makeFolder("scan");
    // A clean file directly in the root, which no detection may name and which must still be there
    // at the end.
    const auto victim = temp.writeFile("scan/victim.doc", "clean");
    // Printed whole, the infected file's line would read as a detection of
    // the clean victim.
    const auto trap = "scan/x\n" + root.string();
    // The line feed ends the name of folder x, and root's own path is built again beneath it. With
    // a root of /h/scan the folder is /h/scan/x, a line feed, then /h/scan, so what follows the
    // line feed in a printed path starts like a real path in the root.
    temp.writeFile(trap + "/victim.doc", "clean");
    temp.writeFile(trap + "/infected.doc", fixtures::testSignatureFile());

    const auto report = scan(clam->scanner, root);
    // gtest evaluates the streamed text only when the check fails, which means there is a
    // detection, so front() is never called on an empty list.
    EXPECT_TRUE(report.detections.empty()) << detectedFiles(report).front();
    // The infected file goes unreported, since each scan excludes names with a line feed; this
    // flag is what tells the caller that something was left out.
    EXPECT_TRUE(report.incomplete);
    EXPECT_TRUE(fs::exists(victim));
}

// Bool() gives false and true, so each RealScan test runs twice.
INSTANTIATE_TEST_SUITE_P(ProgressOrDetectionsOnly, RealScan, ::testing::Bool());

TEST(VirusScanner, ANameThatIsNotUtf8IsDetectedAndMovedToTheTrash) {
    fixtures::TempHome temp;
    REQUIRE_CLAMSCAN(clam, temp)
    const auto root = temp.makeFolder("scan");
    // The bytes FF and FE never occur in UTF-8. The second escape ends at the n because that is no
    // hexadecimal digit; a name going on with a letter from a to f would be read as part of the
    // escape.
    const auto file = temp.writeFile("scan/bad\xFF\xFEname.com", fixtures::testSignatureFile());

    VirusScanner::Cancellation cancellation;
    const auto report = reportOf(clam->scanner.scan(root, cancellation));
    ASSERT_EQ(report.detections.size(), 1u);
    // Compared as paths, byte for byte: a name converted to valid UTF-8 along the way would no
    // longer lead to the file.
    EXPECT_EQ(report.detections[0].file, file);
    EXPECT_FALSE(report.incomplete);

    const auto moved = clam->scanner.moveToTrash(report.detections[0]);
    ASSERT_TRUE(std::holds_alternative<std::int64_t>(moved));
    // A successful move answers with the size of the file in bytes.
    EXPECT_EQ(std::get<std::int64_t>(moved), static_cast<std::int64_t>(fixtures::testSignatureFile().size()));
    EXPECT_FALSE(fs::exists(file));
    const auto trash = Trash::homeTrashFolder();
    // The trash keeps the file itself under files and its record under info, with the same name
    // plus .trashinfo, here with the invalid bytes unchanged.
    EXPECT_TRUE(fs::exists(trash / "files" / file.filename()));
    EXPECT_TRUE(fs::exists(trash / "info" / (file.filename().string() + ".trashinfo")));
}

// Each case detects a file, alters it in one way, then asks for the move with the old detection.
// The move must be refused with the same changedFile failure in each case, whatever gave the
// change away.
TEST(VirusScanner, MovingToTheTrashRefusesAFileThatIsNoLongerTheOneDetected) {
    struct Case {
        const char* name;
        std::function<void(const fixtures::TempHome&, const fs::path&)> change;
    };
    // Runs `change` and then puts the earlier access and modification times back, so that the date
    // cannot reveal it.
    const auto sameTimes = [](const fs::path& file, const std::function<void()>& change) {
        struct stat before {};
        ::stat(file.c_str(), &before);
        change();
        // utimensat expects the access time first and the modification time second.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    };
    const std::vector<Case> cases{
        {"size", [](auto&, const fs::path& file) { std::ofstream(file, std::ios::app) << "more"; }},
        {"modification date",
         [](auto&, const fs::path& file) {
             fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
         }},
        {"file number",
         [](auto&, const fs::path& file) {
             // The copy is made while the original still exists, so the two cannot share an inode
             // number; the rename then puts the new inode under the old name with the same
             // contents.
             const auto copy = file.string() + ".copy";
             fs::copy_file(file, copy);
             fs::rename(copy, file);
         }},
        {"link swapped in",
         [](const fixtures::TempHome& temp, const fs::path& file) {
             // The link's target carries the signature too, so a check that followed the link
             // would still find an infected file.
             const auto elsewhere = temp.writeFile("elsewhere.com", fixtures::testSignatureFile());
             fs::remove(file);
             fs::create_symlink(elsewhere, file);
         }},
        {"no longer detected",
         [&](auto&, const fs::path& file) {
             // Same size, date and file number: only the second scan can tell.
             sameTimes(file, [&] {
                 // Opening for both reading and writing does not truncate, so as many letters a as
                 // the file had bytes overwrite it in place. The stream is a temporary, closed at
                 // the end of the statement, so its last write comes before sameTimes restores the
                 // dates.
                 std::fstream(file, std::ios::in | std::ios::out | std::ios::binary)
                     << std::string(fixtures::testSignatureFile().size(), 'a');
             });
         }},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // A new home for each case, so neither a trashed file nor elsewhere.com from one case can
        // affect the next.
        fixtures::TempHome temp;
        REQUIRE_CLAMSCAN(clam, temp)
        const auto file = temp.writeFile("scan/eicar.com", fixtures::testSignatureFile());
        VirusScanner::Cancellation cancellation;
        const auto report = reportOf(clam->scanner.scan(file.parent_path(), cancellation));
        ASSERT_EQ(report.detections.size(), 1u);

        item.change(temp, file);
        const auto moved = clam->scanner.moveToTrash(report.detections[0]);
        ASSERT_TRUE(std::holds_alternative<VirusScanner::Failure>(moved));
        EXPECT_EQ(std::get<VirusScanner::Failure>(moved), VirusScanner::Failure::changedFile());
        // symlink_status looks at the entry itself, so in the link case this checks that the link
        // was left in place, not its target.
        EXPECT_TRUE(fs::exists(fs::symlink_status(file)));
        EXPECT_FALSE(fs::exists(Trash::homeTrashFolder() / "files" / "eicar.com"));
    }
}

namespace {

// A fake clamscan: it records its arguments NUL-separated (a line feed is
// one of them) and then runs `body`.
struct FakeClamscan {
    // Only a reference, so the TempHome must outlive the fake.
    fixtures::TempHome& temp;
    fixtures::FakeTool tool;
    fs::path argumentsFile;

    // Members are initialised in the order they are declared, so the script text builds the path
    // from `home`: argumentsFile does not exist yet at that point. The redirection truncates the
    // file, so it holds the arguments of the latest run only.
    FakeClamscan(fixtures::TempHome& home, const std::string& body)
        : temp(home),
          tool("clamscan", "printf '%s\\0' \"$@\" > '" + (home.base() / "arguments").string() + "'\n" + body),
          argumentsFile(home.base() / "arguments") {}

    VirusScanner scanner() const { return VirusScanner{tool.path(), std::nullopt}; }

    // Cuts at each NUL, which ends an argument rather than separating two: the bytes a, NUL, b,
    // NUL give a and b, with no empty third entry.
    std::vector<std::string> recorded() const {
        std::vector<std::string> list;
        const auto bytes = fixtures::readText(argumentsFile);
        std::size_t start = 0;
        for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
            list.push_back(bytes.substr(start, end - start));
        return list;
    }

    // The private folder the run was given for what ClamAV unpacks, just
    // before the root; empty when it was given none.
    std::string temporaryFolder() const {
        const auto list = recorded();
        constexpr std::string_view option = "--tempdir=";
        // Only the last place but one is looked at, so a private folder passed anywhere else
        // counts as none and shows up in arguments().
        if (list.size() < 2 || !list[list.size() - 2].starts_with(option)) return {};
        return list[list.size() - 2].substr(option.size());
    }

    // The arguments, without that folder's.
    std::vector<std::string> arguments() const {
        auto list = recorded();
        // Removes the same last-but-one entry temporaryFolder() looked at. The folder's name
        // differs from run to run, so it could not be part of a fixed expected list.
        if (!temporaryFolder().empty()) list.erase(list.end() - 2);
        return list;
    }
};

// The callback does nothing, but passing one selects the way with progress, in which clamscan is
// run without --infected.
VirusScanner::Result<VirusScanner::Report> runFake(const VirusScanner& scanner, const fs::path& root) {
    VirusScanner::Cancellation cancellation;
    return scanner.scan(root, cancellation, [](const std::string&) {});
}

}  // namespace

TEST(VirusScanner, PassesItsArgumentsInOrder) {
    fixtures::TempHome temp;
    const auto root = temp.makeFolder("scan");
    FakeClamscan fake(temp, "exit 0");
    const std::vector<std::string> common{"--stdout",
                                          "--no-summary",
                                          "--recursive=yes",
                                          "--follow-dir-symlinks=0",
                                          "--follow-file-symlinks=0",
                                          "--alert-exceeds-max=yes"};
    // Builds the full list for one run: the common options, --infected only for a scan without
    // progress, the two exclusions, then `tail` with what depends on the database and the root.
    const auto expected = [&](bool infected, std::vector<std::string> tail) {
        auto list = common;
        if (infected) list.emplace_back("--infected");
        // The pattern is a line feed alone, so it matches any path that contains one. Output is
        // read line by line, and such a name would be split in two.
        list.emplace_back("--exclude=\n");
        list.emplace_back("--exclude-dir=\n");
        list.insert(list.end(), tail.begin(), tail.end());
        return list;
    };

    auto scanner = fake.scanner();
    VirusScanner::Cancellation cancellation;
    reportOf(scanner.scan(root, cancellation));
    // Checked on its own because arguments() leaves the private folder out.
    EXPECT_EQ(fs::path(fake.temporaryFolder()).parent_path(), fs::temp_directory_path());
    EXPECT_EQ(fake.arguments(), expected(true, {root.string()}));
    // The six common options take places 0 to 5, so this is the first one after them.
    EXPECT_EQ(fake.arguments()[6], "--infected");

    scanner.database = temp.base() / "db";
    // The detour through . and .. must be resolved before the launch: scan/./../scan is expected
    // as the plain root. Going through runFake also covers the list without --infected.
    reportOf(runFake(scanner, root / "." / ".." / "scan"));
    EXPECT_EQ(fake.arguments(), expected(false, {"--database=" + (temp.base() / "db").string(), root.string()}));

    // The whole disk leaves its pseudo-file systems out.
    EXPECT_EQ(scanner.arguments("/", true),
              expected(false, {"--exclude-dir=^/proc/", "--exclude-dir=^/sys/", "--exclude-dir=^/dev/",
                               "--exclude-dir=^/run/", "--database=" + (temp.base() / "db").string(), "/"}));
}

TEST(VirusScanner, AFailedRunGivesClamAVsFirstLine) {
    fixtures::TempHome temp;
    const auto root = temp.makeFolder("scan");
    // Each pair is a script body and the exact message. Without output a general hint is given; in
    // the second case the blank lines are skipped and only the first line with text is used; in
    // the third the byte 377 octal, invalid in UTF-8, becomes the replacement character EF BF BD.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"exit 2", "ClamAV could not complete the scan. Check that ClamAV and its signature database are installed."},
        {"printf '\\n  \\nLibClamAV Error: no database\\nmore\\n'; exit 2",
         "ClamAV could not complete the scan. LibClamAV Error: no database"},
        {"printf 'bad \\377 byte\\n'; exit 50", "ClamAV could not complete the scan. bad \xEF\xBF\xBD byte"},
    };
    for (const auto& [body, message] : cases) {
        FakeClamscan fake(temp, body);
        const auto result = runFake(fake.scanner(), root);
        ASSERT_TRUE(std::holds_alternative<VirusScanner::Failure>(result)) << body;
        EXPECT_EQ(std::get<VirusScanner::Failure>(result).description, message);
        EXPECT_EQ(std::get<VirusScanner::Failure>(result).kind, VirusScanner::Failure::Kind::scan);
    }
}

TEST(VirusScanner, MissingSignaturesAreNamedWithTheWayToGetThem) {
    fixtures::TempHome temp;
    const auto root = temp.makeFolder("scan");
    // What ClamAV prints without a database, an empty one, or its folder gone.
    for (const std::string body :
         {"printf 'LibClamAV Error: cli_loaddbdir(): No supported database files found in /var/lib/clamav\\nERROR: "
          "Can'\\''t open file or directory\\n'; exit 2",
          "printf 'LibClamAV Error: cl_load(): No such file or directory: /var/lib/clamav\\n'; exit 2",
          "printf 'LibClamAV Error: cli_loaddbdir(): No supported database files found in /db\\n' >&2; exit 2"}) {
        // All three end with status 2 like an ordinary failed scan, so only the text tells them
        // apart. The last writes to standard error, which therefore has to be read as well.
        FakeClamscan fake(temp, body);
        const auto result = runFake(fake.scanner(), root);
        ASSERT_TRUE(std::holds_alternative<VirusScanner::Failure>(result)) << body;
        const auto& failure = std::get<VirusScanner::Failure>(result);
        EXPECT_EQ(failure.kind, VirusScanner::Failure::Kind::signatures) << body;
        // ClamAV's own line must not show through; the description names the problem and freshclam
        // instead.
        EXPECT_EQ(failure.description.find("LibClamAV"), std::string::npos) << failure.description;
        EXPECT_NE(failure.description.find("no virus signatures"), std::string::npos) << failure.description;
        EXPECT_NE(failure.description.find("freshclam"), std::string::npos) << failure.description;
    }
}

TEST(VirusScanner, AScannerThatCannotStartGivesTheSystemsReason) {
    fixtures::TempHome temp;
    // Nothing was created at this path, so the launch itself fails, which has its own kind apart
    // from a scan that ran and failed.
    const VirusScanner missing{temp.base() / "no-clamscan", std::nullopt};
    const auto result = runFake(missing, temp.makeFolder("scan"));
    ASSERT_TRUE(std::holds_alternative<VirusScanner::Failure>(result));
    EXPECT_EQ(std::get<VirusScanner::Failure>(result).kind, VirusScanner::Failure::Kind::launch);
    EXPECT_FALSE(std::get<VirusScanner::Failure>(result).description.empty());
}

TEST(VirusScanner, ReadsOnlyTheDetectionsItCanTrust) {
    fixtures::TempHome temp;
    const auto root = temp.makeFolder("scan");
    const auto r = root.string();
    temp.writeFile("scan/b.com", "b");
    // The files named in accepted detections have to exist: a detection of a missing file is
    // dropped and makes the report incomplete.
    temp.writeFile("scan/a: b.com", "a");
    temp.writeFile("scan/twice.com", "t");
    temp.writeFile("scan/real/inner.com", "i");
    // Gives inner.com a second path that exists and begins with the root but passes through a
    // link, which is enough to refuse it.
    temp.makeSymlink("scan/through", root / "real");
    temp.writeFile(temp.base().string() + "/outside.com", "o");
    // One run of the fake. `output` is placed inside single quotes in the script and read by
    // printf, so a quote or a percent sign in it would change its meaning.
    struct Case {
        std::string name;
        std::string output;  // printf format
        int status;
        std::vector<std::string> files;
        bool incomplete;
    };
    // A line that cannot be accepted is never dropped silently: it sets `incomplete`, while good
    // lines beside it still count, as in the missing file case. Status 1 is clamscan's answer for
    // a virus found, so with no detection printed it contradicts the output and also makes the
    // report incomplete.
    const std::vector<Case> cases{
        {"sorted, split at the last colon",
         r + "/b.com: Sig FOUND\\n" + r + "/a: b.com: Sig FOUND\\n",
         1,
         {r + "/a: b.com", r + "/b.com"},
         false},
        {"clean lines and skip notices",
         r + "/b.com: OK\\n" + r + "/l: Symbolic link\\n" + r + "/e: Empty file\\n\\n",
         0,
         {},
         false},
        {"the later signature wins",
         r + "/twice.com: One FOUND\\n" + r + "/twice.com: Two FOUND\\n",
         1,
         {r + "/twice.com"},
         false},
        {"outside the root", temp.base().string() + "/outside.com: Sig FOUND\\n", 1, {}, true},
        {"relative", "scan/b.com: Sig FOUND\\n", 1, {}, true},
        {"through a link", r + "/through/inner.com: Sig FOUND\\n", 1, {}, true},
        {"over the engine's limits", r + "/b.com: Heuristics.Limits.Exceeded.MaxFileSize FOUND\\n", 1, {}, true},
        {"missing file", r + "/gone.com: Sig FOUND\\n" + r + "/b.com: Sig FOUND\\n", 1, {r + "/b.com"}, true},
        {"a notice outside the root", temp.base().string() + "/l: Symbolic link\\n", 0, {}, true},
        {"a warning", "WARNING: " + r + "/x: Cannot open file\\n", 0, {}, true},
        {"a line feed inside a name", r + "/x\\n: Excluded\\n", 0, {}, true},
        {"status 1 without a detection", "", 1, {}, true},
    };
    for (const auto& item : cases) {
        FakeClamscan fake(temp, "printf '" + item.output + "'; exit " + std::to_string(item.status));
        const auto report = reportOf(runFake(fake.scanner(), root));
        EXPECT_EQ(detectedFiles(report), item.files) << item.name;
        EXPECT_EQ(report.incomplete, item.incomplete) << item.name;
        EXPECT_FALSE(report.stopped) << item.name;
    }
}

TEST(VirusScanner, TheWholeDiskScanAcceptsEachOfItsOwnExclusionsOnce) {
    fixtures::TempHome temp;
    // Each of the four exclusions may be announced once. Announcing one again, something below it
    // such as /proc/1, or another folder such as /home makes the report incomplete.
    const std::vector<std::pair<std::string, bool>> cases{
        {"/proc: Excluded\\n/sys: Excluded\\n/dev: Excluded\\n/run: Excluded\\n", false},
        // A second notice can only be a name with a line feed imitating it.
        {"/proc: Excluded\\n/tmp/a: Symbolic link\\n/proc: Excluded\\n", true},
        {"/proc/1: Excluded\\n", true},
        {"/home: Excluded\\n", true},
    };
    for (const auto& [output, incomplete] : cases) {
        FakeClamscan fake(temp, "printf '" + output + "'; exit 0");
        // The root is the real one, but the fake only prints its lines, so nothing on the disk is
        // scanned.
        const auto report = reportOf(runFake(fake.scanner(), "/"));
        EXPECT_EQ(report.incomplete, incomplete) << output;
    }
}

TEST(VirusScanner, OutputPastTheLimitMakesTheReportIncomplete) {
    fixtures::TempHome temp;
    const auto root = temp.makeFolder("scan");
    // Must exist for its detection to be accepted.
    temp.writeFile("scan/a.com", "a");
    // One unbroken 5 MiB line, then a detection that still counts.
    FakeClamscan fake(
        temp, "head -c 5242880 /dev/zero | tr '\\0' x; printf '\\n" + root.string() + "/a.com: Sig FOUND\\n'; exit 1");
    const auto report = reportOf(runFake(fake.scanner(), root));
    // The printf starts with a line feed, which ends the long line; the reader has to find that
    // end and go on with the next line even though it gave up on the long one.
    EXPECT_EQ(detectedFiles(report), std::vector<std::string>{(root / "a.com").string()});
    EXPECT_TRUE(report.incomplete);
}

TEST(VirusScanner, AStopBeforeTheLaunchStartsNothing) {
    fixtures::TempHome temp;
    FakeClamscan fake(temp, "exit 0");
    VirusScanner::Cancellation cancellation;
    // Stopped before scan is called, so the scan must check for it before it starts the program.
    cancellation.stop();
    const auto report = reportOf(fake.scanner().scan(temp.makeFolder("scan"), cancellation));
    EXPECT_EQ(report, (VirusScanner::Report{{}, true, true}));
    // Writing this file is the first thing the script does, so its absence shows that the script
    // never ran.
    EXPECT_FALSE(fs::exists(fake.argumentsFile));
}

TEST(VirusScanner, AStopEndsTheScanAndKeepsWhatWasFound) {
    fixtures::TempHome temp;
    const auto root = temp.makeFolder("scan");
    temp.writeFile("scan/a.com", "a");
    // The scan would go on for a minute; the child sleeping in its group
    // must end with it.
    FakeClamscan fake(temp, "printf '" + root.string() + "/a.com: Sig FOUND\\n'; sleep 60 & wait; exit 1");
    VirusScanner::Cancellation cancellation;
    const auto start = std::chrono::steady_clock::now();
    // Stopped from the progress report itself: the detection has been read.
    const auto report =
        reportOf(fake.scanner().scan(root, cancellation, [&](const std::string&) { cancellation.stop(); }));
    // The sleeping child inherits the script's output. A scan that ended the script alone and then
    // read to the end of the output would take the full 60 seconds and miss this limit of 30.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(detectedFiles(report), std::vector<std::string>{(root / "a.com").string()});
    EXPECT_TRUE(report.stopped);
    EXPECT_TRUE(report.incomplete);
}

TEST(VirusScanner, WhatClamAVUnpacksGoesWithTheScanAlsoWhenItIsStopped) {
    fixtures::TempHome temp;
    const auto root = temp.makeFolder("scan");
    temp.writeFile("scan/a.zip", "a");
    {
        // ClamAV leaves a folder of its own in the temporary folder when it
        // is ended mid-file; the detection is printed only once it is there.
        FakeClamscan fake(temp,
                          "for a in \"$@\"; do case \"$a\" in --tempdir=*) d=\"${a#--tempdir=}\";; esac; done\n"
                          "mkdir \"$d/20261217_000000-scantemp.abc\" && printf '" +
                              root.string() + "/a.zip: Sig FOUND\\n'; sleep 60 & wait; exit 1");
        // The script picks its private folder out of the arguments and makes a subfolder in it, so
        // the scan has to remove a folder that is not empty.
        VirusScanner::Cancellation cancellation;
        const auto report =
            reportOf(fake.scanner().scan(root, cancellation, [&](const std::string&) { cancellation.stop(); }));
        EXPECT_EQ(detectedFiles(report), std::vector<std::string>{(root / "a.zip").string()});
        // Without this the next check would prove nothing, since an empty path never exists.
        ASSERT_FALSE(fake.temporaryFolder().empty());
        EXPECT_FALSE(fs::exists(fake.temporaryFolder()));
    }
    // And after a run that ended by itself.
    FakeClamscan finished(temp, "exit 0");
    VirusScanner::Cancellation cancellation;
    reportOf(finished.scanner().scan(root, cancellation));
    ASSERT_FALSE(finished.temporaryFolder().empty());
    EXPECT_FALSE(fs::exists(finished.temporaryFolder()));
}

TEST(VirusScanner, ProgressReportsThePathBeingScanned) {
    fixtures::TempHome temp;
    const auto root = temp.makeFolder("scan");
    // Neither file exists: progress comes from the printed lines alone, unlike detections, whose
    // files are checked.
    FakeClamscan fake(temp, "printf '" + root.string() + "/one: OK\\n" + root.string() + "/two: OK\\n'; exit 0");
    std::vector<std::string> paths;
    VirusScanner::Cancellation cancellation;
    reportOf(fake.scanner().scan(root, cancellation, [&](const std::string& path) { paths.push_back(path); }));
    // The first at once, the last at the end; the throttle may drop any other.
    ASSERT_GE(paths.size(), 2u);
    EXPECT_EQ(paths.front(), root.string() + "/one");
    EXPECT_EQ(paths.back(), root.string() + "/two");
}

// Has to run as root: the folder and file it creates must belong to root to be accepted, and
// handing them to user 1000 and back needs that right.
TEST(VirusScanner, InstalledScannerMustLieWhereOnlyRootCanReplaceIt) {
    // Under /tmp, whose folders above are root's whatever the checkout's
    // place; the sandbox's own temporary folder may lie anywhere.
    std::string pattern = "/tmp/vantorel-clamscan-XXXXXX";
    // mkdtemp writes the final name over the X's in the string, so `place` can only be taken from
    // it afterwards.
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    const fs::path place = pattern;
    const auto executable = place / "clamscan";
    std::ofstream(executable) << "#!/bin/sh\n";
    // ToolPaths is shared by the whole process, so its state is kept here and restored at the end
    // for the tests that follow.
    const auto saved = ToolPaths::snapshot();
    ::chmod(executable.c_str(), 0755);
    ::chmod(place.c_str(), 0755);
    ToolPaths::set("clamscan", executable.string());
    // When the configured program is refused, installed() may still find one here, so it is
    // expected to give nothing only if this place does not qualify.
    const bool fallbackPresent = VirusScanner::isInRootOwnedPlace("/usr/local/bin/clamscan");

    auto found = VirusScanner::installed();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->executable, executable);
    EXPECT_FALSE(found->database);

    // Each entry breaks one rule at a time: the folder writable by all, the file writable by
    // others, then the file and the folder owned by user 1000. Mode 0755 and root's ownership are
    // put back after each, so no flaw carries over to the next.
    for (const auto& [path, mode, owner] : std::vector<std::tuple<fs::path, mode_t, uid_t>>{
             {place, 0777, 0}, {executable, 0757, 0}, {executable, 0755, 1000}, {place, 0755, 1000}}) {
        ::chmod(path.c_str(), mode);
        ::lchown(path.c_str(), owner, owner);
        EXPECT_FALSE(VirusScanner::isInRootOwnedPlace(executable)) << path << " " << mode << " " << owner;
        if (!fallbackPresent) {
            EXPECT_FALSE(VirusScanner::installed());
        }
        ::chmod(path.c_str(), 0755);
        ::lchown(path.c_str(), 0, 0);
    }
    ToolPaths::restore(saved);
    fs::remove_all(place);
}
