/*
 * Checks how lsof's field output becomes an answer about who holds files below given folders.
 * `holders` is tested as a parser on literal listings; `check` takes folders and a lister and
 * answers in use, clear or unknown. The first tests of `check` pass a lambda as lister, while the
 * last three leave it out, so the listing comes from a fake lsof and then from the real one.
 * Doubtful input must end in unknown, because clear would claim that nobody holds the folder.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "Services/OpenFiles/OpenFileCheck.h"
#include "support/FakeTools.h"
#include "support/TempHome.h"

namespace vantorel {
namespace {

using OpenFileCheck::Holder;
using OpenFileCheck::Result;

struct ListingCase {
    const char* name;
    std::string listing;
    // Compared in order: holders follow the listing, not their ids, and a process with several
    // matching files appears once.
    std::vector<Holder> holders;
};

TEST(OpenFileCheck, ReadsHoldersFromFieldListing) {
    // A real byte 0x01 and the literal characters ^A both occur here because lsof prints them
    // alike: /f/ctl^A/x must match the first folder and /f/lit^A/x the second.
    const std::set<std::string> folders{"/f/Folder",      "/g/Trailing/",   std::string("/f/caf\xe9"),
                                        "/f/caf\xc3\xa9", "/f/back\\slash", "/f/ctl\x01",
                                        "/f/lit^A"};
    // A p line starts a process, c gives its command and n a file name; the f4 line must be passed
    // over. A new p line forgets the earlier command, so p1, cone, p2 and a match yield {2, ""}.
    const ListingCase cases[] = {
        {"file inside", "p123\ncPreview\nn/f/Folder/f\n", {{123, "Preview"}}},
        {"folder itself", "p5\ncsh\nn/f/Folder\n", {{5, "sh"}}},
        {"sibling sharing a prefix", "p5\ncsh\nn/f/Folder2/x\nn/f/Folderx\n", {}},
        {"many files, one holder", "p7\ncvim\nn/f/Folder/a\nn/f/Folder/b\nn/f/Folder\n", {{7, "vim"}}},
        {"no command line", "p11\nn/f/Folder/a\n", {{11, ""}}},
        {"command of the previous process is not carried", "p1\ncone\np2\nn/f/Folder/a\n", {{2, ""}}},
        {"two processes in order", "p3\ncb\nn/f/Folder/x\np2\nca\nf4\nn/f/Folder/y\n", {{3, "b"}, {2, "a"}}},
        {"folder given with trailing slash", "p4\ncd\nn/g/Trailing/x\np5\nce\nn/g/Trailing\n", {{4, "d"}}},
        {"raw non-UTF-8 name", std::string("p20\ncapp\nn/f/caf\xe9/x\n"), {{20, "app"}}},
        {"escaped non-UTF-8 name", "p21\ncapp\nn/f/caf\\xe9/x\n", {{21, "app"}}},
        {"escaped UTF-8 name", "p22\ncapp\nn/f/caf\\xc3\\xa9\n", {{22, "app"}}},
        {"escaped backslash", "p23\ncapp\nn/f/back\\\\slash/x\n", {{23, "app"}}},
        {"caret for a control byte", "p24\ncapp\nn/f/ctl^A/x\n", {{24, "app"}}},
        {"caret that is a caret", "p25\ncapp\nn/f/lit^A/x\n", {{25, "app"}}},
        {"no trailing line feed", "p26\ncapp\nn/f/Folder/x", {{26, "app"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OpenFileCheck::holders(c.listing, folders), c.holders) << c.name;
    }
}

// A listing that is not lsof's field output answers "cannot tell", never
// "nobody holds it".
TEST(OpenFileCheck, ListingsItCannotReadAnswerUnknown) {
    const std::vector<std::filesystem::path> folders{"/f/Folder"};
    // 99999999999 does not fit a 32-bit process id. In the last row the valid part names an
    // unrelated file, so skipping the noise would wrongly give clear.
    const struct {
        const char* name;
        std::string listing;
    } cases[] = {
        {"name before any process", "n/f/Folder/a\np8\ncx\n"},
        {"unreadable process id", "pabc\nccat\nn/f/Folder/a\n"},
        {"empty process id", "p\nn/f/Folder/b\n"},
        {"out-of-range id", "p99999999999\nccat\nn/f/Folder/a\n"},
        {"zero id", "p0\nccat\nn/f/Folder/a\n"},
        {"negative id", "p-2\ncb\nn/f/Folder/b\n"},
        {"signed id", "p+9\nca\nn/f/Folder/a\n"},
        {"a warning instead of fields", "lsof: WARNING: can't stat() fuse file system /run/x\n"},
        {"text of another tool", "COMMAND PID USER FD TYPE\nbash 12 me cwd DIR\n"},
        {"a good process then noise", "p12\ncsh\nn/f/other\n!garbage\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OpenFileCheck::holders(c.listing, {"/f/Folder"}), std::nullopt) << c.name;
        EXPECT_EQ(OpenFileCheck::check(folders, [&] { return c.listing; }), Result::unknown()) << c.name;
    }
}

// Matching by prefix, an empty folder followed by a slash would fit every absolute name. One empty
// path spoils the whole question, even beside a usable folder.
TEST(OpenFileCheck, AnEmptyFolderPathIsRefusedNotMatchedAgainstEveryFile) {
    const std::string listing = "p5\ncsh\nn/anything/at/all\n";
    EXPECT_EQ(OpenFileCheck::check({std::filesystem::path()}, [&] { return listing; }), Result::unknown());
    EXPECT_EQ(OpenFileCheck::check({"/nowhere/Folder", std::filesystem::path()}, [&] { return listing; }),
              Result::unknown());
    // The parser alone reports no holder here, which is not nullopt: the listing itself was
    // readable.
    EXPECT_EQ(OpenFileCheck::holders(listing, {""}), std::vector<Holder>{});
}

TEST(OpenFileCheck, CheckAnswersFromTheLister) {
    const std::vector<std::filesystem::path> folders{"/nowhere/Folder"};
    const struct {
        const char* name;
        // nullopt means that no listing could be taken, an empty string that one was taken and
        // names nothing. The first must give unknown, the second clear.
        std::optional<std::string> listing;
        Result expected;
    } cases[] = {
        {"no listing", std::nullopt, Result::unknown()},
        {"empty listing", std::string(), Result::clear()},
        {"unrelated files", std::string("p1\ncx\nn/nowhere/Other/f\n"), Result::clear()},
        {"held", std::string("p123\ncPreview\nn/nowhere/Folder/f\n"), Result::inUse({{123, "Preview"}})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OpenFileCheck::check(folders, [&] { return c.listing; }), c.expected) << c.name;
    }
    EXPECT_EQ(OpenFileCheck::check(folders, nullptr), Result::unknown());
}

TEST(OpenFileCheck, FolderGivenThroughLinkMatchesResolvedNames) {
    fixtures::TempHome home;
    const auto real = home.makeFolder("real/Tool");
    const auto link = home.makeSymlink("short", home.path("real"));
    const auto spellings = OpenFileCheck::spellings(link / "Tool");
    // The path as given comes first; the resolved one may stand anywhere in the list.
    EXPECT_EQ(spellings.front(), (link / "Tool").string());
    EXPECT_NE(std::find(spellings.begin(), spellings.end(), real.string()), spellings.end());

    // The listing holds the resolved path alone, so a match proves that the folder's link was
    // followed.
    const std::string listing = "p42\ncdaemon\nn" + real.string() + "/state.db\n";
    EXPECT_EQ(OpenFileCheck::check({link / "Tool"}, [&] { return listing; }), Result::inUse({{42, "daemon"}}));
    EXPECT_EQ(OpenFileCheck::check({link / "Tool" / ".." / "Tool"}, [&] { return listing; }),
              Result::inUse({{42, "daemon"}}));
}

TEST(OpenFileCheck, LiveListingKeepsBytesThatAreNotUtf8) {
    fixtures::TempHome home;
    const auto folder = home.makeFolder("caf\xe9");
    // The folder's name is Latin-1: the listing is not valid UTF-8 text.
    fixtures::FakeTool lsof("lsof", "printf 'p77\\ncPreview\\nn%s/f\\n' '" + folder.string() + "'");
    EXPECT_EQ(OpenFileCheck::check({folder}), Result::inUse({{77, "Preview"}}));
    const auto runs = lsof.invocations();
    ASSERT_EQ(runs.size(), 1u);
    // The options -n and -P skip host and port name lookups, -w silences warnings, which the
    // parser would reject, -F pcn selects the three fields it reads, and -u keeps to this user's
    // processes.
    EXPECT_EQ(runs[0], (std::vector<std::string>{"-n", "-P", "-w", "-F", "pcn", "-u", std::to_string(::getuid())}));
}

TEST(OpenFileCheck, LiveListingThatCannotBeTakenIsUnknown) {
    fixtures::TempHome home;
    const auto folder = home.makeFolder("Tool");
    // Unlike an empty string from a passed lister, a live run that prints nothing counts as no
    // listing. The second script prints a well-formed listing without the folder, so ignoring its
    // exit status would give clear.
    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"prints nothing", "exit 0"},
        {"exits 1", "printf 'p1\\ncx\\nn/elsewhere\\n'; exit 1"},
    };
    for (const auto& c : cases) {
        fixtures::FakeTool lsof("lsof", c.script);
        EXPECT_EQ(OpenFileCheck::liveListing(), std::nullopt) << c.name;
        EXPECT_EQ(OpenFileCheck::check({folder}), Result::unknown()) << c.name;
    }
    fixtures::FakeTool placeholder("lsof", "exit 0");
    std::filesystem::remove(placeholder.path());
    EXPECT_EQ(OpenFileCheck::check({folder}), Result::unknown()) << "missing tool";
}

TEST(OpenFileCheck, FindsThisProcessHoldingAFileWithRealLsof) {
    if (::access("/usr/bin/lsof", X_OK) != 0) GTEST_SKIP() << "lsof is not installed";
    fixtures::TempHome home;
    const auto folder = home.makeFolder("Held");
    const auto file = home.writeFile("Held/open.txt", "x");
    // The descriptor must stay open until the check returns, or lsof has nothing to find.
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const auto result = OpenFileCheck::check({folder});
    ::close(fd);
    ASSERT_EQ(result.kind, Result::Kind::inUse);
    // Searches for this process instead of comparing the whole list, since the command name
    // depends on the test binary and others may hold the file too.
    EXPECT_NE(std::find_if(result.holders.begin(), result.holders.end(),
                           [](const Holder& holder) { return holder.pid == ::getpid(); }),
              result.holders.end());
}

}  // namespace
}  // namespace vantorel
