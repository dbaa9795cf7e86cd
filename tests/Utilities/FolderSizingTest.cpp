#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <latch>
#include <numeric>
#include <set>
#include <sys/stat.h>
#include <thread>

#include "Utilities/FolderSizing.h"
#include "support/FakeTools.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace std::chrono_literals;
using FolderSizing::Split;

namespace {

// A fake `du` that answers 4 KiB for every path it is given.
constexpr const char* fourKilobytesEach =
    "for p in \"$@\"; do case \"$p\" in -*) ;; *) printf '%s\\t%s\\n' 4 \"$p\";; esac; done";

std::int64_t allocatedSize(const std::filesystem::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return static_cast<std::int64_t>(status.st_blocks) * 512;
}

// Threads that each take a `du` permit and keep it until released, so a test
// controls how many permits are left for the code under test.
class PermitHolders {
public:
    explicit PermitHolders(int count) : held_(count) {
        for (int i = 0; i < count; ++i) {
            threads_.emplace_back([this](std::stop_token stop) {
                FolderSizing::AfterTakingPermit hook([this] {
                    held_.count_down();
                    release_.wait();
                });
                FolderSizing::directorySizesForChunk({"/holder"}, stop);
            });
        }
    }
    ~PermitHolders() {
        releaseAll();
        for (auto& thread : threads_) thread.request_stop();
    }
    // True when every holder got its permit within `limit`.
    bool waitUntilHeld(std::chrono::milliseconds limit = 2000ms) {
        const auto start = std::chrono::steady_clock::now();
        while (!held_.try_wait()) {
            if (std::chrono::steady_clock::now() - start > limit) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    void releaseAll() {
        if (!released_) release_.count_down();
        released_ = true;
    }

private:
    std::latch held_;
    std::latch release_{1};
    bool released_ = false;
    std::vector<std::jthread> threads_;
};

// No permit went missing: four holders can take one each at the same time.
bool allFourPermitsAreFree() {
    PermitHolders holders(4);
    return holders.waitUntilHeld();
}

std::vector<std::filesystem::path> pathsNamed(int count) {
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < count; ++i) paths.push_back("/sized/item" + std::to_string(i));
    return paths;
}

}  // namespace

TEST(FolderSizingChunks, SplitTable) {
    struct Case {
        Split split;
        int count;
        std::vector<std::size_t> sizes;
    };
    auto repeated = [](std::size_t times, std::size_t size, std::vector<std::size_t> tail = {}) {
        std::vector<std::size_t> sizes(times, size);
        sizes.insert(sizes.end(), tail.begin(), tail.end());
        return sizes;
    };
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

TEST(FolderSizingDu, OutputLinesTable) {
    fixtures::TempHome temp;
    struct Case {
        const char* output;
        FolderSizing::Sizes expected;
    };
    const Case cases[] = {
        {"123\t/p\n", {{"/p", 125952}}},
        {"123\t/p", {{"/p", 125952}}},
        {"\n\n5\t/q\n\n", {{"/q", 5120}}},
        {"no tab here\n", {}},
        {"abc\t/p\n", {}},
        {"\t/p\n", {}},
        {"12x\t/p\n", {}},
        {" 12\t/p\n", {}},
        {"99999999999999999999\t/p\n", {}},
        {"9007199254740993\t/p\n", {}},
        {"+7\t/p\n-2\t/n\n", {{"/p", 7168}, {"/n", -2048}}},
        {"1\t/p\n2\t/p\n", {{"/p", 2048}}},
        {"3\t/a b\tc\n", {{"/a b\tc", 3072}}},
        {"0\t/p\nbroken\n8\t/r\n", {{"/p", 0}, {"/r", 8192}}},
    };
    for (const auto& c : cases) {
        const auto file = temp.writeFile("du-output.txt", c.output);
        fixtures::FakeTool du("du", "cat '" + file.string() + "'");
        EXPECT_EQ(FolderSizing::directorySizesForChunk({"/p"}), c.expected) << c.output;
    }
}

TEST(FolderSizingDu, ArgumentsTable) {
    struct Case {
        std::vector<std::filesystem::path> urls;
        bool staysOnVolume;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {{"/a/./b/", "/c/../d"}, false, {"-sk", "--", "/a/b", "/d"}},
        {{"/a"}, true, {"-skx", "--", "/a"}},
        // An argument inside another one is measured whole only when links
        // count separately (GNU du counts every file once per run).
        {{"/a", "/a/b"}, false, {"-skl", "--", "/a", "/a/b"}},
        {{"/a/b", "/a"}, true, {"-sklx", "--", "/a/b", "/a"}},
        {{"/a", "/ab"}, false, {"-sk", "--", "/a", "/ab"}},
    };
    for (const auto& c : cases) {
        fixtures::FakeTool du("du", fourKilobytesEach);
        FolderSizing::directorySizes(c.urls, Split::fixed, c.staysOnVolume);
        const auto runs = du.invocations();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0], c.arguments);
    }
}

TEST(FolderSizingDu, EmptyListsRunNothing) {
    fixtures::FakeTool du("du", fourKilobytesEach);
    EXPECT_TRUE(FolderSizing::directorySizes({}, Split::adaptive).empty());
    EXPECT_TRUE(FolderSizing::directorySizesForChunk({}).empty());
    EXPECT_TRUE(du.invocations().empty());
}

TEST(FolderSizingDu, MissingToolGivesNoSizes) {
    fixtures::FakeTool du("du", "exit 0");
    std::filesystem::remove(du.path());
    EXPECT_TRUE(FolderSizing::directorySizes(pathsNamed(3), Split::adaptive).empty());
    EXPECT_EQ(FolderSizing::directoryByteSizeIfMeasurable("/sized/item0"), std::nullopt);
    EXPECT_EQ(FolderSizing::directoryByteSize("/sized/item0"), 0);
}

TEST(FolderSizingDu, RealDuMeasuresWhatItCanAndNestedFoldersWhole) {
    fixtures::TempHome temp;
    temp.writeFileOfSize("outer/inner/big.bin", 200000);
    temp.writeFileOfSize("outer/small.bin", 30000);
    temp.writeFileOfSize("other/file.bin", 50000);
    const auto outer = temp.path("outer").string();
    const auto inner = temp.path("outer/inner").string();
    const auto other = temp.path("other").string();
    const auto missing = temp.path("missing").string();

    const auto sizes = FolderSizing::directorySizes({inner, missing, outer, other}, Split::fixed);
    EXPECT_FALSE(sizes.contains(missing));
    ASSERT_TRUE(sizes.contains(inner) && sizes.contains(outer) && sizes.contains(other));
    EXPECT_GE(sizes.at(inner), allocatedSize(temp.path("outer/inner/big.bin")));
    EXPECT_GE(sizes.at(outer), sizes.at(inner) + allocatedSize(temp.path("outer/small.bin")));
    EXPECT_GE(sizes.at(other), allocatedSize(temp.path("other/file.bin")));

    EXPECT_EQ(FolderSizing::directoryByteSizeIfMeasurable(temp.path("outer/./inner/")), sizes.at(inner));
    EXPECT_EQ(FolderSizing::directoryByteSize(temp.path("other")), sizes.at(other));
    EXPECT_EQ(FolderSizing::directoryByteSizeIfMeasurable(missing), std::nullopt);
    EXPECT_EQ(FolderSizing::directoryByteSize(missing), 0);
}

TEST(FolderSizingDu, ChunkCallbacksReportEveryChunk) {
    fixtures::FakeTool du("du", fourKilobytesEach);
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
    EXPECT_EQ(finishedCounts, (std::multiset<std::size_t>{1, 2, 3}));
    EXPECT_EQ(totals, (std::set<std::size_t>{3}));
}

TEST(FolderSizingDu, NeverMoreThanFourDuProcessesAtOnceAcrossCallers) {
    fixtures::TempHome temp;
    const auto running = temp.makeFolder("running");
    const auto counts = temp.path("counts.log");
    // Each run marks itself running, records how many runs it sees, and keeps
    // its permit a moment so that runs overlap.
    fixtures::FakeTool du("du", "touch '" + running.string() + "/'$$; ls '" + running.string() + "' | wc -l >> '" +
                                    counts.string() + "'; sleep 0.1; rm '" + running.string() + "/'$$; " +
                                    fourKilobytesEach);
    std::vector<std::size_t> measured(3);
    {
        std::vector<std::jthread> callers;
        for (std::size_t i = 0; i < measured.size(); ++i) {
            callers.emplace_back(
                [&, i] { measured[i] = FolderSizing::directorySizes(pathsNamed(8), Split::adaptive).size(); });
        }
    }
    EXPECT_EQ(measured, (std::vector<std::size_t>{8, 8, 8}));
    std::ifstream in(counts);
    std::vector<int> seen;
    for (int count; in >> count;) seen.push_back(count);
    ASSERT_EQ(seen.size(), 24u);
    EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 4);
}

TEST(FolderSizingDu, CancellingWhileWaitingForAPermitReturnsPromptly) {
    fixtures::FakeTool du("du", fourKilobytesEach);
    {
        PermitHolders holders(4);
        ASSERT_TRUE(holders.waitUntilHeld());
        std::stop_source stop;
        std::chrono::steady_clock::time_point stoppedAt;
        std::jthread canceller([&] {
            std::this_thread::sleep_for(150ms);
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
        EXPECT_TRUE(FolderSizing::directorySizesForChunk(pathsNamed(1), stop.get_token()).empty());
    }
    EXPECT_TRUE(allFourPermitsAreFree());
    // Only the holders' own runs may have reached du.
    for (const auto& run : du.invocations()) EXPECT_EQ(run.back(), "/holder");
}

TEST(FolderSizingDu, CancelledCallerKeepsTheChunksAlreadyStartedAndGivesBackItsPermit) {
    fixtures::FakeTool du("du", fourKilobytesEach);
    std::stop_source stop;
    int permitsTaken = 0;
    FolderSizing::Sizes sizes;
    {
        FolderSizing::AfterTakingPermit hook([&] {
            if (++permitsTaken == 2) stop.request_stop();
        });
        sizes = FolderSizing::directorySizes(pathsNamed(3), Split::adaptive, false, {}, {}, stop.get_token());
    }
    EXPECT_EQ(permitsTaken, 2);
    EXPECT_EQ(sizes, (FolderSizing::Sizes{{"/sized/item0", 4096}}));
    EXPECT_EQ(du.invocations().size(), 1u);
    EXPECT_TRUE(allFourPermitsAreFree());
}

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
    EXPECT_EQ(walked.lastUsed, base + 48h);
    temp.makeSymlink("treeLink", temp.path("tree"));
    EXPECT_EQ(FolderSizing::walkedSize(temp.path("treeLink")), walked);
}

TEST(FolderSizingWalk, PackagesAreSkippedOnlyWhenAsked) {
    fixtures::TempHome temp;
    temp.writeFileOfSize("root/Tool.app/Contents/binary", 40000);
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
    FolderSizing::walkedSize(temp.path("tree"), false, [&] { return ++asked > 100; });
    EXPECT_EQ(asked, 4);  // a, b, sub, sub/c
    asked = 0;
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
    EXPECT_EQ(FolderSizing::singleFileSize(temp.path("file.txt")), 1234);
    EXPECT_EQ(FolderSizing::singleFileSize(temp.path("folder")), 0);
    EXPECT_EQ(FolderSizing::singleFileSize(temp.path("missing")), 0);
    EXPECT_EQ(FolderSizing::contentModificationDate(temp.path("file.txt")), when);
    EXPECT_EQ(FolderSizing::contentModificationDate(temp.path("missing")), distantPast());
}
