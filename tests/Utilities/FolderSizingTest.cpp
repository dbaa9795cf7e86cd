/*
 * Checks FolderSizing at three levels: how paths are split into chunks, how chunk runs share four
 * permits and obey cancellation, and what the file-system walk adds up. The run tests mostly put
 * FakeSizing in place of the real measurement and look at the runs it recorded. The walk tests
 * build real trees in a TempHome and compare the result with GNU du or with the blocks lstat
 * reports. Permit hooks, FakeSizing and ReplacedFileSystemCalls act for as long as their object
 * lives, so the inner blocks in the tests decide when the normal behaviour returns. Permits are
 * shared by all callers in the process, so the cancellation tests end by proving that all four can
 * be taken again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <latch>
#include <mutex>
#include <numeric>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

#include "Utilities/FolderSizing.h"
#include "support/FakeSizing.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace std::chrono_literals;
using FolderSizing::Split;
namespace fs = std::filesystem;

namespace {

// Blocks are counted in units of 512 bytes whatever the block size of the file system, so 8 blocks
// are 4096 bytes. lstat describes a link itself rather than its target. If it fails, the zeroed
// struct makes the result 0.
std::int64_t allocatedSize(const fs::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return static_cast<std::int64_t>(status.st_blocks) * 512;
}

// Sizes are keyed by the path's string. A path without an entry becomes nullopt, which can be
// compared directly with the optional that gnuDu returns.
std::optional<std::int64_t> measured(const FolderSizing::Sizes& sizes, const fs::path& path) {
    const auto found = sizes.find(path.string());
    if (found == sizes.end()) return std::nullopt;
    return found->second;
}

// Threads that each take a run permit and keep it until released, so a test
// controls how many permits are left for the code under test.
class PermitHolders {
public:
    // The threads start in the constructor's body, when both latches and the flag already exist.
    // held_ starts at the number of threads and reaches zero once each of them has a permit.
    explicit PermitHolders(int count) : held_(count) {
        for (int i = 0; i < count; ++i) {
            threads_.emplace_back([this](std::stop_token stop) {
                // The hook runs while the thread has its permit: it first reports the permit as
                // taken, then blocks, which keeps the permit in use. It is installed inside the
                // thread that makes the run.
                FolderSizing::AfterTakingPermit hook([this] {
                    held_.count_down();
                    release_.wait();
                });
                // The path is a mere label by which a test can tell these runs from its own. The
                // stop token lets a thread that is still waiting for a permit give up when the
                // holders are destroyed.
                FolderSizing::directorySizesForChunk({"/holder"}, stop);
            });
        }
    }
    // Both steps are needed before the threads are joined: the release wakes those blocked in the
    // hook, and the stop ends the wait of those that got no permit. With one of them left out, the
    // join could block.
    ~PermitHolders() {
        releaseAll();
        for (auto& thread : threads_) thread.request_stop();
    }
    // True when every holder got its permit within `limit`.
    bool waitUntilHeld(std::chrono::milliseconds limit = 2000ms) {
        const auto start = std::chrono::steady_clock::now();
        // A latch has no wait with a time limit, so this polls every 5 ms. try_wait may also
        // return false now and then on a latch that is already at zero, which the next turn puts
        // right.
        while (!held_.try_wait()) {
            if (std::chrono::steady_clock::now() - start > limit) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    void releaseAll() {
        // release_ starts at 1 and a latch must not be counted below zero, so the flag makes a
        // second call, such as the destructor's after an explicit one, do nothing. The flag is a
        // plain bool, so calls must not overlap.
        if (!released_) release_.count_down();
        released_ = true;
    }

private:
    std::latch held_;
    // One count releases all holders together. The latch stays open afterwards, so a thread that
    // gets its permit late passes straight through.
    std::latch release_{1};
    bool released_ = false;
    // Declared last so that it is destroyed first: the jthreads join while the latches they use
    // still exist.
    std::vector<std::jthread> threads_;
};

// No permit went missing: four holders can take one each at the same time.
bool allFourPermitsAreFree() {
    // The result is computed before the holders are destroyed, and their destruction joins the
    // threads, so the permits are free again when the caller goes on. With one permit missing, the
    // fourth thread keeps waiting and the answer is false after two seconds. Callers keep a
    // FakeSizing alive, since each holder makes a run of its own.
    PermitHolders holders(4);
    return holders.waitUntilHeld();
}

// The names differ by index, item0, item1 and so on, so that each path has its own entry in the
// result.
std::vector<fs::path> pathsNamed(int count) {
    std::vector<fs::path> paths;
    for (int i = 0; i < count; ++i) paths.push_back("/sized/item" + std::to_string(i));
    return paths;
}

// The listing holds a descriptor of its own, which appears among the names. As the system hands
// out the lowest free number, two calls give equal sets when nothing was opened or closed for good
// in between; a leaked descriptor adds a name.
std::set<std::string> openDescriptors() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) names.insert(entry.path().filename());
    return names;
}

// The file-system calls of the walk as they really are, for stand-ins that
// change one answer.
int realOpen(int folder, const char* name, int flags) {
    return ::openat(folder, name, flags);
}
// The name is looked up relative to the folder's descriptor. The flags keep a link from being
// followed and an automount point from being mounted by the mere question.
int realStatus(int folder, const char* name, unsigned mask, struct statx* status) {
    return ::statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, status);
}

}  // namespace

TEST(FolderSizingChunks, SplitTable) {
    struct Case {
        Split split;
        int count;
        std::vector<std::size_t> sizes;
    };
    // Builds the expected sizes as a number of equal chunks and a remainder: repeated(10, 6, {5})
    // stands for 65 items in ten chunks of 6 and one of 5.
    auto repeated = [](std::size_t times, std::size_t size, std::vector<std::size_t> tail = {}) {
        std::vector<std::size_t> sizes(times, size);
        sizes.insert(sizes.end(), tail.begin(), tail.end());
        return sizes;
    };
    // The adaptive rows fit one item per chunk up to 64 items, and above that a chunk size of
    // count / 12 rounded up, with 64 as the limit. So 65 / 12 gives 6, 756 / 12 gives exactly 63,
    // 757 / 12 gives 64 with 53 left over, and 2000 stays at 64 and needs 32 chunks. The fixed
    // rows use 64 throughout.
    const Case cases[] = {
        {Split::adaptive, 0, {}},
        {Split::adaptive, 1, {1}},
        {Split::adaptive, 64, repeated(64, 1)},
        {Split::adaptive, 65, repeated(10, 6, {5})},
        {Split::adaptive, 756, repeated(12, 63)},
        {Split::adaptive, 757, repeated(11, 64, {53})},
        {Split::adaptive, 2000, repeated(31, 64, {16})},
        {Split::fixed, 1, {1}},
        {Split::fixed, 130, {64, 64, 2}},
    };
    for (const auto& c : cases) {
        std::vector<int> items(static_cast<std::size_t>(c.count));
        // The items are numbered 0, 1, 2 and so on, so joining the chunks again shows an item that
        // was lost, repeated or moved, which the sizes alone would not.
        std::iota(items.begin(), items.end(), 0);
        const auto chunks = FolderSizing::chunks(items, c.split);
        std::vector<std::size_t> sizes;
        std::vector<int> joined;
        for (const auto& chunk : chunks) {
            sizes.push_back(chunk.size());
            joined.insert(joined.end(), chunk.begin(), chunk.end());
        }
        EXPECT_EQ(sizes, c.sizes) << c.count << (c.split == Split::fixed ? " fixed" : " adaptive");
        EXPECT_EQ(joined, items) << c.count;
    }
}

// ---- Runs: chunks, permits, callbacks, cancellation ---------------------------

TEST(FolderSizingRuns, EachRunGetsTheStandardizedPathsAndTheVolumeSwitch) {
    struct Case {
        std::vector<fs::path> urls;
        bool staysOnVolume;
        std::vector<std::string> paths;
    };
    // Paths are cleaned by their text: "." and the trailing slash go, and ".." takes the name
    // before it away, so "/c/../d" becomes "/d". A path inside another stays in the list, and
    // names that look like options pass through unchanged.
    const Case cases[] = {
        {{"/a/./b/", "/c/../d"}, false, {"/a/b", "/d"}},
        {{"/a"}, true, {"/a"}},
        {{"/a", "/a/b"}, false, {"/a", "/a/b"}},
        {{"-sk", "/--/x"}, true, {"-sk", "/--/x"}},
    };
    for (const auto& c : cases) {
        fixtures::FakeSizing sizing;
        // The fixed split puts these one or two paths into a single chunk, so exactly one run is
        // expected and the order of its paths can be compared.
        FolderSizing::directorySizes(c.urls, Split::fixed, c.staysOnVolume);
        const auto runs = sizing.runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].paths, c.paths);
        EXPECT_EQ(runs[0].staysOnVolume, c.staysOnVolume);
    }
}

TEST(FolderSizingRuns, EmptyListsRunNothing) {
    fixtures::FakeSizing sizing;
    EXPECT_TRUE(FolderSizing::directorySizes({}, Split::adaptive).empty());
    EXPECT_TRUE(FolderSizing::directorySizesForChunk({}).empty());
    EXPECT_TRUE(sizing.runs().empty());
}

// A failed measurement shows in three forms: no entries in the map, nullopt from
// directoryByteSizeIfMeasurable and 0 from directoryByteSize. A caller that must tell a failure
// from a size of zero needs the optional form.
TEST(FolderSizingRuns, AFailedMeasurementGivesNoSizes) {
    fixtures::FakeSizing sizing(fixtures::measuresNothing);
    EXPECT_TRUE(FolderSizing::directorySizes(pathsNamed(3), Split::adaptive).empty());
    EXPECT_EQ(FolderSizing::directoryByteSizeIfMeasurable("/sized/item0"), std::nullopt);
    EXPECT_EQ(FolderSizing::directoryByteSize("/sized/item0"), 0);
}

TEST(FolderSizingRuns, ChunkCallbacksReportEveryChunk) {
    fixtures::FakeSizing sizing;
    // Guards the three containers, because chunks may finish on different threads and their
    // callbacks then overlap.
    std::mutex lock;
    std::vector<FolderSizing::Sizes> chunkSizes;
    std::multiset<std::size_t> finishedCounts;
    std::set<std::size_t> totals;
    const auto paths = pathsNamed(3);
    const auto sizes = FolderSizing::directorySizes(
        paths, Split::adaptive, false,
        [&](const FolderSizing::Sizes& sizes) {
            std::lock_guard guard(lock);
            chunkSizes.push_back(sizes);
        },
        [&](std::size_t finished, std::size_t total) {
            std::lock_guard guard(lock);
            finishedCounts.insert(finished);
            totals.insert(total);
        });
    EXPECT_EQ(sizes.size(), 3u);
    for (const auto& path : paths) EXPECT_EQ(sizes.at(path.string()), 4096);
    ASSERT_EQ(chunkSizes.size(), 3u);
    for (const auto& chunk : chunkSizes) EXPECT_EQ(chunk.size(), 1u);
    // The multiset demands that 1, 2 and 3 are each reported once but leaves the order open, as
    // one chunk's callback may overtake another's. The total must be 3 in every call.
    EXPECT_EQ(finishedCounts, (std::multiset<std::size_t>{1, 2, 3}));
    EXPECT_EQ(totals, (std::set<std::size_t>{3}));
}

// Three callers with eight single-path chunks each make 24 runs that compete for the same permits.
// The expected peak is exactly 4: a higher one would mean that callers do not share the limit, a
// lower one that permits go unused.
TEST(FolderSizingRuns, NeverMoreThanFourRunsAtOnceAcrossCallers) {
    // Each run keeps its permit a moment so that runs overlap.
    fixtures::FakeSizing sizing(fixtures::fourKilobytesEach, 50ms);
    std::vector<std::size_t> measured(3);
    {
        // The inner block joins the callers before their results are read. Each caller writes its
        // own element of the vector, so no lock is needed.
        std::vector<std::jthread> callers;
        for (std::size_t i = 0; i < measured.size(); ++i) {
            callers.emplace_back(
                [&, i] { measured[i] = FolderSizing::directorySizes(pathsNamed(8), Split::adaptive).size(); });
        }
    }
    EXPECT_EQ(measured, (std::vector<std::size_t>{8, 8, 8}));
    EXPECT_EQ(sizing.runs().size(), 24u);
    EXPECT_EQ(sizing.mostAtOnce(), 4);
}

TEST(FolderSizingRuns, CancellingWhileWaitingForAPermitReturnsPromptly) {
    fixtures::FakeSizing sizing;
    {
        // With all four permits taken, the run under test can do nothing but wait, so what ends
        // its wait must be the stop.
        PermitHolders holders(4);
        ASSERT_TRUE(holders.waitUntilHeld());
        std::stop_source stop;
        std::chrono::steady_clock::time_point stoppedAt;
        std::jthread canceller([&] {
            std::this_thread::sleep_for(150ms);
            // Written before the stop is requested and read after the join, so the two threads
            // never touch it at the same time. Taking the time first also ensures that a return
            // caused by the stop cannot appear to be earlier than it.
            stoppedAt = std::chrono::steady_clock::now();
            stop.request_stop();
        });
        const auto sizes =
            FolderSizing::directorySizes(pathsNamed(2), Split::adaptive, false, {}, {}, stop.get_token());
        const auto returnedAt = std::chrono::steady_clock::now();
        canceller.join();
        EXPECT_TRUE(sizes.empty());
        // It waited for a permit until the stop, then noticed it within one
        // wait slice (plus scheduling slack).
        EXPECT_GE(returnedAt, stoppedAt);
        EXPECT_LT(returnedAt - stoppedAt, 300ms);
        // The token is already stopped and the permits are still held, so this call must give up
        // without getting one.
        EXPECT_TRUE(FolderSizing::directorySizesForChunk(pathsNamed(1), stop.get_token()).empty());
    }
    // Runs after the holders are gone. It shows that a cancelled wait neither keeps a permit nor
    // loses one that was handed to it late.
    EXPECT_TRUE(allFourPermitsAreFree());
    // Only the holders' own runs may have measured.
    for (const auto& run : sizing.runs()) EXPECT_EQ(run.paths, std::vector<std::string>{"/holder"});
}

// Three paths make three chunks. The first takes a permit and is measured; the second takes one,
// and the hook requests the stop before it measures; the third never asks for one. So two permits
// are taken, one run is recorded and only item0 has a size, while the second permit must still be
// given back.
TEST(FolderSizingRuns, CancelledCallerKeepsTheChunksAlreadyStartedAndGivesBackItsPermit) {
    fixtures::FakeSizing sizing;
    std::stop_source stop;
    int permitsTaken = 0;
    FolderSizing::Sizes sizes;
    {
        // The hook lives in this block only, so it is gone before the holders check the permits
        // and does not count theirs.
        FolderSizing::AfterTakingPermit hook([&] {
            if (++permitsTaken == 2) stop.request_stop();
        });
        sizes = FolderSizing::directorySizes(pathsNamed(3), Split::adaptive, false, {}, {}, stop.get_token());
    }
    EXPECT_EQ(permitsTaken, 2);
    EXPECT_EQ(sizes, (FolderSizing::Sizes{{"/sized/item0", 4096}}));
    EXPECT_EQ(sizing.runs().size(), 1u);
    EXPECT_TRUE(allFourPermitsAreFree());
}

// ---- The walk measured against GNU du ---------------------------------------

namespace {

// Fixture trees, each built below its own folder; the arguments of one run.
struct TreeCase {
    // Also the name of the folder the case is built in, so it must be unique among the cases and
    // contain no slash.
    const char* name;
    // Creates the tree below the given root and returns the paths to measure, in the order in
    // which the run gets them.
    std::function<std::vector<fs::path>(const fixtures::TempHome&, const fs::path&)> build;
};

const TreeCase treeCases[] = {
    {"empty folder",
     [](const auto& temp, const fs::path& root) { return std::vector{temp.makeFolder(root.string())}; }},
    {"files, hidden files and empty folders at several depths",
     [](const auto& temp, const fs::path& root) {
         temp.writeFileOfSize((root / "a.bin").string(), 10'000);
         temp.writeFileOfSize((root / ".hidden").string(), 5'000);
         temp.writeFileOfSize((root / "one/two/three/deep.bin").string(), 70'000);
         temp.writeFile((root / "one/empty.txt").string());
         temp.makeFolder((root / "one/two/nothing").string());
         return std::vector{root};
     }},
    {"links are counted as links, never followed",
     [](const auto& temp, const fs::path& root) {
         // The target lies beside the root, not in it. Following either link would add about
         // 900,000 bytes and break the match with du.
         const auto big = temp.writeFileOfSize((root.parent_path() / "outside/big.bin").string(), 900'000);
         temp.writeFileOfSize((root / "inside.bin").string(), 3'000);
         temp.makeSymlink((root / "to-file").string(), big);
         temp.makeSymlink((root / "to-folder").string(), big.parent_path());
         temp.makeSymlink((root / "dangling").string(), root / "nowhere");
         temp.makeSymlink((root / std::string(200, 'l')).string(), std::string(3000, 'x'));  // a link with blocks
         return std::vector{root};
     }},
    {"hard links inside one argument count once",
     [](const auto& temp, const fs::path& root) {
         const auto file = temp.writeFileOfSize((root / "file.bin").string(), 200'000);
         // The folder has to exist before a hard link can be created in it.
         temp.makeFolder((root / "sub").string());
         fs::create_hard_link(file, root / "same.bin");
         fs::create_hard_link(file, root / "sub/again.bin");
         return std::vector{root};
     }},
    {"hard links across two arguments count in each",
     [](const auto& temp, const fs::path& root) {
         const auto file = temp.writeFileOfSize((root / "first/file.bin").string(), 120'000);
         temp.makeFolder((root / "second").string());
         fs::create_hard_link(file, root / "second/link.bin");
         return std::vector{root / "first", root / "second"};
     }},
    {"an argument inside another is measured whole",
     [](const auto& temp, const fs::path& root) {
         temp.writeFileOfSize((root / "outer/inner/big.bin").string(), 200'000);
         temp.writeFileOfSize((root / "outer/small.bin").string(), 30'000);
         // The inner folder comes before and after the outer one, so neither order nor repetition
         // may change a size. The repeated path shares one entry in the result.
         return std::vector{root / "outer/inner", root / "outer", root / "outer/inner"};
     }},
    {"names with newlines, tabs, bytes that are not UTF-8, leading dashes",
     [](const auto& temp, const fs::path& root) {
         // The space after \xfe also ends the escape: a hexadecimal escape takes in all hex digits
         // that follow, so a "b" directly behind it would become part of the number.
         for (const std::string name : {"line\nbreak", "tab\there", "\xff\xfe bytes", "-sk", "--", "-"}) {
             temp.writeFileOfSize((root / name / "file").string(), 9'000);
             temp.writeFileOfSize((root / "inside" / name).string(), 13'000);
         }
         return std::vector{root / "line\nbreak", root / "tab\there", root / "\xff\xfe bytes", root / "-sk",
                            root / "--",          root / "-",         root / "inside"};
     }},
    {"arguments that are a file, a link or missing",
     [](const auto& temp, const fs::path& root) {
         const auto file = temp.writeFileOfSize((root / "file.bin").string(), 50'000);
         const auto folder = temp.writeFileOfSize((root / "folder/inner.bin").string(), 50'000).parent_path();
         const auto link = temp.makeSymlink((root / "link").string(), folder);
         const auto hardLinked = root / "hard.bin";
         fs::create_hard_link(file, hardLinked);
         // A link given as an argument is measured as a link, and the missing path must have no
         // entry. The two names of one file each get the full size, since they are separate
         // arguments.
         return std::vector{file, link, root / "missing", hardLinked, folder};
     }},
    {"a sparse file counts its allocated blocks, not its length",
     [](const auto& temp, const fs::path& root) {
         const auto file = temp.writeFile((root / "sparse.img").string(), "start");
         // Growing the file writes no data, so its length becomes 512 MiB while its blocks remain
         // those of the short text.
         fs::resize_file(file, 512 * 1024 * 1024);
         return std::vector{root, file};
     }},
    {"a wide and deep tree the pool splits by folder",
     [](const auto& temp, const fs::path& root) {
         // Forty folders with 30 files each are spread over g0 to g4 by folder % 5, eight to a
         // group. File sizes run from 100 to 100 + 29 * 977 = 28433 bytes, so a wrong total is
         // unlikely to be hidden by equal sizes.
         for (int folder = 0; folder < 40; ++folder)
             for (int file = 0; file < 30; ++file)
                 temp.writeFileOfSize((root / ("g" + std::to_string(folder % 5)) / ("f" + std::to_string(folder)) /
                                       "sub" / ("x" + std::to_string(file)))
                                          .string(),
                                      static_cast<std::size_t>(100 + file * 977));
         return std::vector{root, root / "g0", root / "g1/f1"};
     }},
    {"a flat folder of thousands of entries, links and sub-folders among them, shared among threads",
     [](const auto& temp, const fs::path& root) {
         const auto flat = root / "flat";
         // Files whose number divides by 9 have content and the others are empty, which keeps 5000
         // entries cheap to create while the total still depends on which of them were seen.
         for (int file = 0; file < 5000; ++file)
             temp.writeFileOfSize((flat / ("f" + std::to_string(file))).string(),
                                  file % 9 == 0 ? static_cast<std::size_t>(4000 + file) : 0);
         for (int folder = 0; folder < 12; ++folder)
             temp.writeFileOfSize((flat / ("sub" + std::to_string(folder)) / "inner/x").string(), 20'000);
         // f9 has 4009 bytes and gets six more names in the same folder. Threads that take
         // different shares of the listing may meet the same file, and it still has to count once.
         for (int link = 0; link < 6; ++link) fs::create_hard_link(flat / "f9", flat / ("link" + std::to_string(link)));
         return std::vector{flat, flat / "sub3"};
     }},
};

}  // namespace

// du is asked about each argument separately, because within one call it counts a file or a folder
// only once, while FolderSizing measures each argument whole. Running the same arguments under
// both splits shows that the sizes do not depend on which paths share a chunk.
TEST(FolderSizingWalk, EqualsGnuDuOnEachArgumentAlone) {
    fixtures::TempHome temp;
    for (const auto& c : treeCases) {
        const auto arguments = c.build(temp, temp.path("trees") / c.name);
        for (const bool staysOnVolume : {false, true}) {
            const auto sizes = FolderSizing::directorySizes(arguments, Split::fixed, staysOnVolume);
            for (const auto& argument : arguments)
                EXPECT_EQ(measured(sizes, argument), fixtures::gnuDu(argument, staysOnVolume))
                    << c.name << ": " << argument;
            // A run over the same arguments one chunk each agrees.
            EXPECT_EQ(FolderSizing::directorySizes(arguments, Split::adaptive, staysOnVolume), sizes) << c.name;
        }
    }
}

// A folder of thousands of entries and no sub-folders is no longer one
// thread's work: idle threads take shares of its listing.
TEST(FolderSizingWalk, ALargeFlatFolderIsExaminedOnSeveralThreads) {
    fixtures::TempHome temp;
    for (int file = 0; file < 4000; ++file) temp.writeFileOfSize("flat/f" + std::to_string(file), 0);
    temp.writeFileOfSize("flat/data.bin", 90'000);
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::optional<std::int64_t> size;
    {
        // Each entry takes a moment, so idle threads have time to wake.
        FolderSizing::ReplacedFileSystemCalls calls(
            {{}, [&](int folder, const char* name, unsigned mask, auto* status) {
                 {
                     std::lock_guard guard(lock);
                     threads.insert(std::this_thread::get_id());
                 }
                 std::this_thread::sleep_for(50us);
                 return realStatus(folder, name, mask, status);
             }});
        size = FolderSizing::directoryByteSizeIfMeasurable(temp.path("flat"));
    }
    EXPECT_EQ(size, fixtures::gnuDu(temp.path("flat")));
    EXPECT_GT(threads.size(), 1u);
}

// While every thread of the pool is busy elsewhere, a walker still leaves
// the sub-folders it will not reach soon waiting for them: a thread that
// finishes takes one at once, instead of waiting until the walker is done
// with the folder it walks itself.
TEST(FolderSizingWalk, SubFoldersWaitForBusyThreadsNotForTheWalker) {
    fixtures::TempHome temp;
    // The pool has a thread per processor, at least two; one more file than
    // it has threads keeps them all and the busy run's caller on that run.
    const unsigned poolThreads = std::max(2u, std::thread::hardware_concurrency());
    std::vector<fs::path> busy;
    for (unsigned i = 0; i <= poolThreads; ++i) busy.push_back(temp.writeFileOfSize("busy/b" + std::to_string(i), 10));
    // Two sub-folders to pass on (no fewer threads than that), one the walker keeps.
    for (const char* sub : {"s0", "s1", "s2"}) temp.writeFileOfSize(std::string("held/") + sub + "/f", 4000);

    std::mutex lock;
    std::condition_variable changed;
    unsigned busyThreads = 0;
    bool released = false;
    // Files inside the held sub-folders that were reached by threads other than the walker. There
    // are three sub-folders and the walker keeps one, so 2 is the number to wait for.
    int filesOfOthers = 0;
    bool othersCameWhileHeld = false;
    // The walk of the held folder starts on the test's own thread, so this id tells the walker
    // from the pool's threads.
    const auto walker = std::this_thread::get_id();
    // Only a failing run waits this long.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    FolderSizing::ReplacedFileSystemCalls calls({{}, [&](int folder, const char* name, unsigned mask, auto* status) {
                                                     const std::string_view entry(name);
                                                     std::unique_lock guard(lock);
                                                     // The busy files are arguments and arrive here by
                                                     // their full path, while entries found inside a
                                                     // folder arrive by their bare name, such as "f".
                                                     if (entry.find("/busy/") != std::string_view::npos) {
                                                         ++busyThreads;
                                                         changed.notify_all();
                                                         changed.wait_until(guard, deadline, [&] { return released; });
                                                     } else if (entry == "f" && std::this_thread::get_id() == walker) {
                                                         // The walker is inside its own sub-folder: the busy threads
                                                         // come free.
                                                         released = true;
                                                         changed.notify_all();
                                                         // Waiting gives up the mutex, so other threads can
                                                         // enter and raise filesOfOthers. The result is the
                                                         // condition's value at the end: false if the
                                                         // deadline passed without both files being reached.
                                                         othersCameWhileHeld = changed.wait_until(
                                                             guard, deadline, [&] { return filesOfOthers == 2; });
                                                     } else if (entry == "f") {
                                                         ++filesOfOthers;
                                                         changed.notify_all();
                                                     }
                                                     // The real call is made without the mutex, so that
                                                     // it does not hold up the other threads.
                                                     guard.unlock();
                                                     return realStatus(folder, name, mask, status);
                                                 }});
    std::jthread busyRun([&] { FolderSizing::directorySizesForChunk(busy); });
    const auto release = [&] {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    };
    // A failed ASSERT returns from the test at once, and the join of busyRun would then wait for
    // threads blocked until the deadline. This object is declared after busyRun and so destroyed
    // before it, which frees those threads first.
    struct Release {
        std::function<void()> now;
        ~Release() { now(); }
    } releasedOnAnyExit{release};
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_until(guard, deadline, [&] { return busyThreads == poolThreads + 1; }))
            << busyThreads << " of " << poolThreads + 1 << " threads took the busy run";
    }

    const auto size = FolderSizing::directoryByteSizeIfMeasurable(temp.path("held"));

    EXPECT_TRUE(othersCameWhileHeld) << "the other sub-folders waited for the walker";
    EXPECT_EQ(size, fixtures::gnuDu(temp.path("held")));
}

// Compares with the blocks lstat reports, so the sparse case is also covered without du.
TEST(FolderSizingWalk, SparseFileIsMuchSmallerThanItsLength) {
    fixtures::TempHome temp;
    const auto file = temp.writeFile("sparse.img", "start");
    fs::resize_file(file, 512 * 1024 * 1024);
    const auto size = FolderSizing::directoryByteSizeIfMeasurable(file);
    ASSERT_TRUE(size);
    EXPECT_LT(*size, 1024 * 1024);
    EXPECT_EQ(*size, allocatedSize(file));
}

// Entries the walk cannot read or that change under it: what remains is
// measured, the missing part is left out, nothing outside is counted.
TEST(FolderSizingWalk, FaultsDuringTheWalkTable) {
    struct Case {
        const char* name;
        // The stand-in calls for `tree`; "../outside" is a large folder out
        // of it.
        std::function<FolderSizing::FileSystemCalls(const fs::path& tree)> calls;
        // The expected size from du's sizes of the tree and of the faulty
        // entry before the walk, and of the tree after it.
        std::function<std::int64_t(std::int64_t treeBefore, std::int64_t entryBefore, std::int64_t entryOwn,
                                   std::int64_t treeAfter)>
            expected;
    };
    // The first two cases replace an answer with an error, and the last two change the tree itself
    // between two calls of the walk. In each, "faulty" is a folder of five 30,000-byte files, one
    // level further down.
    const Case cases[] = {
        {"an unreadable sub-folder counts its own blocks only",
         [](const fs::path&) {
             return FolderSizing::FileSystemCalls{[](int folder, const char* name, int flags) {
                                                      if (std::string_view(name) == "faulty") {
                                                          // errno is set as the real call would set it, since
                                                          // the return value -1 does not tell the reason.
                                                          errno = EACCES;
                                                          return -1;
                                                      }
                                                      return realOpen(folder, name, flags);
                                                  },
                                                  {}};
         },
         [](auto before, auto entry, auto own, auto) { return before - entry + own; }},
        {"an entry that vanishes after the listing counts nothing",
         [](const fs::path&) {
             return FolderSizing::FileSystemCalls{{}, [](int folder, const char* name, unsigned mask, auto* status) {
                                                      if (std::string_view(name) == "faulty") {
                                                          errno = ENOENT;
                                                          return -1;
                                                      }
                                                      return realStatus(folder, name, mask, status);
                                                  }};
         },
         [](auto before, auto entry, auto, auto) { return before - entry; }},
        {"a folder replaced by a link before its status is a link",
         [](const fs::path& tree) {
             return FolderSizing::FileSystemCalls{
                 {}, [tree](int folder, const char* name, unsigned mask, auto* status) {
                     // The check makes the swap happen once: afterwards the name is a link and no
                     // longer a folder. The listing may have shown a folder, but the status that
                     // follows describes a link, and that is what must count.
                     if (std::string_view(name) == "faulty" && fs::is_directory(fs::symlink_status(tree / "faulty"))) {
                         fs::rename(tree / "faulty", tree.parent_path() / "moved-away");
                         fs::create_directory_symlink("../outside", tree / "faulty");
                     }
                     return realStatus(folder, name, mask, status);
                 }};
         },
         [](auto, auto, auto, auto after) { return after; }},
        {"a folder replaced by a link before it is opened is not entered",
         [](const fs::path& tree) {
             return FolderSizing::FileSystemCalls{
                 [tree](int folder, const char* name, int flags) {
                     // The same swap one step later: the status has already described a folder
                     // when opening finds a link. Entering it would add the 3,000,000 bytes of the
                     // outside folder, which is far more than the expected size allows.
                     if (std::string_view(name) == "faulty" && fs::is_directory(fs::symlink_status(tree / "faulty"))) {
                         fs::rename(tree / "faulty", tree.parent_path() / "moved-away");
                         fs::create_directory_symlink("../outside", tree / "faulty");
                     }
                     return realOpen(folder, name, flags);
                 },
                 {}};
         },
         // The folder's own blocks were read before the swap; the link has none.
         [](auto, auto, auto own, auto after) { return after + own; }},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh home, because two of them move the folder away for good.
        fixtures::TempHome temp;
        const auto tree = temp.path("tree");
        temp.writeFileOfSize("outside/huge.bin", 3'000'000);
        temp.writeFileOfSize("tree/kept.bin", 40'000);
        temp.writeFileOfSize("tree/sub/kept.bin", 20'000);
        for (int i = 0; i < 5; ++i) temp.writeFileOfSize("tree/faulty/inner/f" + std::to_string(i), 30'000);
        const auto treeBefore = *fixtures::gnuDu(tree);
        const auto entryBefore = *fixtures::gnuDu(tree / "faulty");
        const auto entryOwn = allocatedSize(tree / "faulty");
        std::optional<std::int64_t> size;
        {
            FolderSizing::ReplacedFileSystemCalls calls(c.calls(tree));
            size = FolderSizing::directoryByteSizeIfMeasurable(tree);
        }
        EXPECT_EQ(size, c.expected(treeBefore, entryBefore, entryOwn, *fixtures::gnuDu(tree))) << c.name;
    }
}

TEST(FolderSizingWalk, StayingOnTheVolumeLeavesOutAnotherDevice) {
    fixtures::TempHome temp;
    const auto tree = temp.path("tree");
    temp.writeFileOfSize("tree/kept.bin", 40'000);
    temp.writeFileOfSize("tree/mounted/inner/big.bin", 600'000);
    const auto whole = *fixtures::gnuDu(tree);
    const auto mounted = *fixtures::gnuDu(tree / "mounted");
    // The folder, and everything below it, reports another device.
    FolderSizing::ReplacedFileSystemCalls calls({{}, [](int folder, const char* name, unsigned mask, auto* status) {
                                                     // The real status is read first and only its device
                                                     // number is changed, so the entry keeps its true
                                                     // blocks and type.
                                                     const int result = realStatus(folder, name, mask, status);
                                                     const std::string_view entry(name);
                                                     if (result == 0 &&
                                                         (entry == "mounted" || entry == "inner" || entry == "big.bin"))
                                                         ++status->stx_dev_minor;
                                                     return result;
                                                 }});
    // The mounted folder is left out together with its own blocks, not just its content, which is
    // why the full du size of it is subtracted. Without the switch the foreign device makes no
    // difference.
    EXPECT_EQ(FolderSizing::directoryByteSizeIfMeasurable(tree, true), whole - mounted);
    EXPECT_EQ(FolderSizing::directoryByteSizeIfMeasurable(tree, false), whole);
}

// Where this machine lets the test mount, a real file system and a bind mount
// below the folder are left out too.
TEST(FolderSizingWalk, StayingOnTheVolumeLeavesOutRealMounts) {
    fixtures::TempHome temp;
    const auto tree = temp.path("tree");
    temp.writeFileOfSize("tree/kept.bin", 40'000);
    temp.makeFolder("tree/tmpfs");
    temp.makeFolder("tree/bind");
    temp.writeFileOfSize("source/big.bin", 500'000);
    // Mounting needs privileges that a test run often lacks, so a refusal skips the test and does
    // not fail it.
    if (::mount("sizing-test", (tree / "tmpfs").c_str(), "tmpfs", 0, "size=8m") != 0)
        GTEST_SKIP() << "cannot mount here";
    // Declared after the home and so destroyed before it: the mounts are gone when the folders are
    // cleaned up. MNT_DETACH takes a mount out of the tree even while it is still in use. A point
    // is listed only once its mount has succeeded.
    struct Unmount {
        std::vector<fs::path> points;
        ~Unmount() {
            for (const auto& point : points) ::umount2(point.c_str(), MNT_DETACH);
        }
    } unmount{{tree / "tmpfs"}};
    ASSERT_EQ(::mount(temp.path("source").c_str(), (tree / "bind").c_str(), nullptr, MS_BIND, nullptr), 0);
    unmount.points.push_back(tree / "bind");
    // Written after the mount, so the file lands on the tmpfs and not in the folder beneath it.
    temp.writeFileOfSize("tree/tmpfs/inside.bin", 300'000);

    const auto sizes = FolderSizing::directorySizes({tree}, Split::fixed, true);
    // du stays off the other device; a bind mount of the same device it
    // enters, and this walk does not.
    EXPECT_EQ(measured(sizes, tree), *fixtures::gnuDu(tree, true) - *fixtures::gnuDu(tree / "bind"));
    EXPECT_EQ(measured(FolderSizing::directorySizes({tree}, Split::fixed, false), tree), fixtures::gnuDu(tree));
}

TEST(FolderSizingWalk, ATreeDeeperThanTheFreeDescriptorsIsMeasuredWithoutLeaks) {
    fixtures::TempHome temp;
    fs::path deepest = temp.path("deep");
    for (int level = 0; level < 150; ++level) {
        deepest /= "d";
        // Levels 0, 10 and so on to 140 get a file, and levels 0, 25 and so on to 125 a side
        // folder. The walk therefore has content to pick up on the way at many depths, and not
        // only at the bottom.
        if (level % 10 == 0) temp.writeFileOfSize((deepest / "file").string(), 5'000);
        if (level % 25 == 0) temp.writeFileOfSize((deepest / "side" / "file").string(), 7'000);
    }
    temp.writeFileOfSize((deepest / "last").string(), 8'000);
    // Asked before the limit is lowered, as du needs descriptors too.
    const auto expected = fixtures::gnuDu(temp.path("deep"));
    ASSERT_TRUE(expected);

    const auto before = openDescriptors();
    int highest = 0;
    for (const auto& name : before) highest = std::max(highest, std::stoi(name));
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    std::optional<std::int64_t> size;
    {
        // A few descriptors left for the whole process: far fewer than the
        // tree is deep.
        rlimit tight = limit;
        // The limit is one above the highest number allowed: with 5 as the highest descriptor it
        // becomes 13, which leaves the numbers 6 to 12 and any gaps below. A walk that kept every
        // level open would run out long before level 150. Only the soft limit changes, so it can
        // be raised again afterwards.
        tight.rlim_cur = static_cast<rlim_t>(highest + 8);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
        size = FolderSizing::directoryByteSizeIfMeasurable(temp.path("deep"));
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    EXPECT_EQ(size, expected);
    EXPECT_EQ(openDescriptors(), before);
}

// The blocks a file system reports, summed and shown in whole KiB rounded
// up, as du shows them; a total no disk can hold is no size.
TEST(FolderSizingWalk, ReportedBlocksTable) {
    struct Case {
        std::uint64_t fileBlocks;
        std::optional<std::int64_t> size;
    };
    // The folder's single block is part of each total. File blocks of 2 make 3 * 512 = 1536 bytes,
    // shown as 2048. File blocks of 2^44 - 1 make 2^44 in all, exactly 2^53 bytes and still a
    // size, while one block more gives none. In the last row the byte count would be about 2^71,
    // beyond 64 bits, and must be refused as well, not wrapped around.
    const Case cases[] = {
        {0, 1024},
        {1, 1024},
        {2, 2048},
        {3, 2048},
        {(std::uint64_t{1} << 44) - 1, std::int64_t{1} << 53},
        {std::uint64_t{1} << 44, std::nullopt},
        {std::uint64_t{1} << 62, std::nullopt},
    };
    fixtures::TempHome temp;
    temp.writeFileOfSize("tree/a.bin", 4'000);
    for (const auto& c : cases) {
        // The folder reports one block, the file the case's.
        FolderSizing::ReplacedFileSystemCalls calls(
            {{}, [&](int folder, const char* name, unsigned mask, auto* status) {
                 const int result = realStatus(folder, name, mask, status);
                 status->stx_blocks = std::string_view(name) == "a.bin" ? c.fileBlocks : 1;
                 return result;
             }});
        EXPECT_EQ(FolderSizing::directoryByteSizeIfMeasurable(temp.path("tree")), c.size) << c.fileBlocks;
    }
}

// walkedSize adds up files only, so folders without files give 0 bytes, whereas
// directoryByteSizeIfMeasurable counts the blocks of folders too. A missing folder gives the same
// answer, so callers cannot tell the two apart from it.
TEST(FolderSizingWalk, EmptyOrMissingFoldersGiveNothing) {
    fixtures::TempHome temp;
    temp.makeFolder("empty/sub/deeper");
    const FolderSizing::WalkedSize nothing{0, distantPast()};
    EXPECT_EQ(FolderSizing::walkedSize(temp.path("empty")), nothing);
    EXPECT_EQ(FolderSizing::walkedSize(temp.path("missing")), nothing);
}

TEST(FolderSizingWalk, SumsAllocatedSizesAndKeepsTheLatestUse) {
    fixtures::TempHome temp;
    const auto base = Date(std::chrono::seconds(1'700'000'000));
    temp.writeFileOfSize("tree/a.bin", 10000);
    temp.writeFileOfSize("tree/.hidden", 5000);
    temp.writeFileOfSize("tree/sub/b.bin", 70000);
    // The link and its target are not given a date, so they carry the time of the test run, well
    // after base + 48h. Counting either would show in lastUsed, and the target's 900,000 bytes
    // would show in the sum.
    temp.makeSymlink("tree/link", temp.path("elsewhere.bin"));
    temp.writeFileOfSize("elsewhere.bin", 900000);
    for (const auto* file : {"tree/a.bin", "tree/.hidden", "tree/sub/b.bin"}) {
        temp.setModificationTime(file, base);
        temp.setAccessTime(file, base);
    }
    // Read later than written: the access date counts.
    temp.setAccessTime("tree/sub/b.bin", base + 48h);
    temp.setModificationTime("tree/a.bin", base + 24h);

    const auto walked = FolderSizing::walkedSize(temp.path("tree"));
    const auto expectedBytes = allocatedSize(temp.path("tree/a.bin")) + allocatedSize(temp.path("tree/.hidden")) +
                               allocatedSize(temp.path("tree/sub/b.bin"));
    EXPECT_EQ(walked.bytes, expectedBytes);
    // The latest of all access and modification dates wins: the access to b.bin at base + 48h
    // beats the change to a.bin at base + 24h.
    EXPECT_EQ(walked.lastUsed, base + 48h);
    // A link given as the starting folder is followed, unlike links inside the tree and unlike a
    // link given to directorySizes.
    temp.makeSymlink("treeLink", temp.path("tree"));
    EXPECT_EQ(FolderSizing::walkedSize(temp.path("treeLink")), walked);
}

TEST(FolderSizingWalk, PackagesAreSkippedOnlyWhenAsked) {
    fixtures::TempHome temp;
    temp.writeFileOfSize("root/Tool.app/Contents/binary", 40000);
    // The capital F is deliberate test input: this spelling of the suffix has to count as a
    // package too.
    temp.writeFileOfSize("root/Kit.Framework/lib", 40000);
    temp.writeFileOfSize("root/notes.txt", 4000);
    const auto packaged =
        allocatedSize(temp.path("root/Tool.app/Contents/binary")) + allocatedSize(temp.path("root/Kit.Framework/lib"));
    const auto loose = allocatedSize(temp.path("root/notes.txt"));
    EXPECT_EQ(FolderSizing::walkedSize(temp.path("root"), false).bytes, packaged + loose);
    EXPECT_EQ(FolderSizing::walkedSize(temp.path("root"), true).bytes, loose);
    // The folder asked about is walked even when it is a package itself.
    EXPECT_EQ(FolderSizing::walkedSize(temp.path("root/Tool.app"), true).bytes,
              allocatedSize(temp.path("root/Tool.app/Contents/binary")));
}

TEST(FolderSizingWalk, CancellationIsAskedBeforeEachItemAndStopsTheWalk) {
    fixtures::TempHome temp;
    temp.writeFileOfSize("tree/a", 9000);
    temp.writeFileOfSize("tree/b", 9000);
    temp.writeFileOfSize("tree/sub/c", 9000);
    int asked = 0;
    // The limit of 100 is out of reach, so this call only counts the questions. The starting
    // folder is not asked about, and the sub-folder is asked about before its content.
    FolderSizing::walkedSize(temp.path("tree"), false, [&] { return ++asked > 100; });
    EXPECT_EQ(asked, 4);  // a, b, sub, sub/c
    asked = 0;
    // The first question is answered with yes, so the walk ends before anything is added and the
    // date stays at its starting value.
    const auto cancelled = FolderSizing::walkedSize(temp.path("tree"), false, [&] { return ++asked > 0; });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(cancelled, (FolderSizing::WalkedSize{0, distantPast()}));
}

TEST(FolderSizingFiles, SingleFileSizeAndModificationDate) {
    fixtures::TempHome temp;
    const auto when = Date(std::chrono::seconds(1'650'000'000));
    temp.writeFile("file.txt", std::string(1234, 'z'));
    temp.setModificationTime("file.txt", when);
    temp.makeFolder("folder");
    // This is the file's length, not its allocated blocks. Folders and missing paths both give 0.
    EXPECT_EQ(FolderSizing::singleFileSize(temp.path("file.txt")), 1234);
    EXPECT_EQ(FolderSizing::singleFileSize(temp.path("folder")), 0);
    EXPECT_EQ(FolderSizing::singleFileSize(temp.path("missing")), 0);
    EXPECT_EQ(FolderSizing::contentModificationDate(temp.path("file.txt")), when);
    EXPECT_EQ(FolderSizing::contentModificationDate(temp.path("missing")), distantPast());
}

// A dated run answers what a plain run answers, each path with its own date
// as a status call of its own gives it: a folder's, not its newest file's; a
// link's, not its target's. It holds for the walk and for a measurement put
// in place of it alike; a path that cannot be measured has no entry.
TEST(FolderSizingRuns, DatedRunsGiveThePlainSizesWithEachPathsOwnDate) {
    fixtures::TempHome home;
    home.writeFileOfSize("old/inner/data", 20'000);
    // Set after the content is written, because creating an entry in a folder changes that
    // folder's modification date.
    home.setModificationTime("old", Date{} + 1'000'000s);
    home.writeFileOfSize("file", 5'000);
    home.setModificationTime("file", Date{} + 2'000'000s);
    home.makeFolder("recent");
    home.makeSymlink("link", home.path("old"));
    const std::vector<fs::path> paths{home.path("old"), home.path("file"), home.path("recent"), home.path("link"),
                                      home.path("missing")};
    for (const bool replaced : {false, true}) {
        // The optional keeps the fake alive for the second turn only; the first turn uses the real
        // walk.
        std::optional<fixtures::FakeSizing> sizing;
        if (replaced) sizing.emplace();
        const auto plain = FolderSizing::directorySizesForChunk(paths);
        const auto dated = FolderSizing::datedSizesForChunk(paths);
        ASSERT_EQ(dated.size(), plain.size()) << replaced;
        for (const auto& [path, bytes] : plain) {
            // Checked with ASSERT because at() in the next line throws when the path has no entry.
            ASSERT_TRUE(dated.contains(path)) << path;
            EXPECT_EQ(dated.at(path), (FolderSizing::DatedSize{bytes, FolderSizing::contentModificationDate(path)}))
                << path;
        }
        // What follows rests on the real tree, namely the missing path and the allocated size, so
        // it applies to the turn without the fake.
        if (replaced) continue;
        EXPECT_FALSE(dated.contains(home.path("missing").string()));
        EXPECT_EQ(dated.at(home.path("old").string()).modified, Date{} + 1'000'000s);
        EXPECT_EQ(dated.at(home.path("file").string()).modified, Date{} + 2'000'000s);
        // The link was created during the test while its target got an old date, so equal dates
        // would mean the link was followed.
        EXPECT_NE(dated.at(home.path("link").string()).modified, Date{} + 1'000'000s);
        EXPECT_GT(dated.at(home.path("old").string()).bytes, 20'000);
    }
}
