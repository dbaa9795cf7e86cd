/*
 * Runs the whole scan on a temporary home and checks sizes, sorting and totals. Tests lay out
 * tools on disk, put a fake sizing in place that answers from a table of paths, then scan and read
 * the standalone and managed lists. The fake isn't passed to the scanner, so it has to be alive
 * while scan() runs. The last test leaves it out to measure real files.
 */
#include <gtest/gtest.h>

#include "Services/CommandLineTools/Scan/CommandLineToolScanner.h"
#include "Services/CommandLineTools/ToolsFixture.h"
#include "support/FakeSizing.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

class CommandLineToolScannerTest : public ::testing::Test {
protected:
    // The defaults: the fixture's home and Homebrew prefixes.
    CommandLineToolScanResult scan() const { return CommandLineToolScanner().scan(); }
    // Measures each folder by the size given here; others cannot be measured.
    FolderSizing::Measurement sized(std::map<std::string, int64_t> bytes) const {
        // The table is captured by value because the returned function outlives the argument it
        // came from.
        return [bytes](const std::vector<std::string>& paths, bool) {
            FolderSizing::Sizes sizes;
            for (const auto& path : paths)
                if (const auto found = bytes.find(path); found != bytes.end()) sizes.emplace(path, found->second);
            // A path without an entry is left out of the answer rather than reported as 0, which
            // is how the tests stand for a folder that couldn't be measured.
            return sizes;
        };
    }
    // Builds the smallest layout that is detected as a standalone tool: an executable in
    // ".name/bin" and a start command of the same name linked to it.
    void shimTool(const std::string& name) const {
        const auto program = fixtures::writeExecutable(home, "." + name + "/bin/" + name);
        home.makeSymlink(".local/bin/" + name, program);
    }
    std::string at(std::string_view relative) const { return home.path(relative).string(); }

    fixtures::TempHome home;
};

TEST_F(CommandLineToolScannerTest, NothingInstalledIsAnEmptyResult) {
    const fixtures::FakeSizing sizing;
    const auto result = scan();
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(result.totalBytes(), 0);
}

// The two lists are sorted apart from each other. In the first, beta leads with 8192, alpha and
// gamma tie at 4096 and keep their earlier order, and delta, which has no measurement, counts as 0
// and comes last. An unmeasured tool is still listed.
TEST_F(CommandLineToolScannerTest, EachListIsSortedLargestFirstByItselfKeepingTiesInOrder) {
    for (const char* name : {"alpha", "beta", "gamma", "delta"}) shimTool(name);
    home.writeFile(".beta/config.toml");
    for (const char* name : {"a", "b", "c"}) home.makeFolder(".local/pipx/venvs/" + std::string(name));
    const fixtures::FakeSizing sizing(sized({{at(".alpha"), 4096},
                                             {at(".beta"), 8192},
                                             {at(".gamma"), 4096},
                                             {at(".local/pipx/venvs/a"), 4096},
                                             {at(".local/pipx/venvs/c"), 1 << 20}}));
    const auto result = scan();

    std::vector<std::pair<std::string, int64_t>> standalone, managed;
    for (const auto& tool : result.standalone) standalone.emplace_back(tool.name(), tool.sizeBytes);
    for (const auto& tool : result.managed) managed.emplace_back(tool.name, tool.sizeBytes);
    EXPECT_EQ(standalone, (std::vector<std::pair<std::string, int64_t>>{
                              {"beta", 8192}, {"alpha", 4096}, {"gamma", 4096}, {"delta", 0}}));
    EXPECT_EQ(managed, (std::vector<std::pair<std::string, int64_t>>{{"c", 1 << 20}, {"a", 4096}, {"b", 0}}));
    EXPECT_EQ(result.standalone[0].settingsFiles, (std::vector<std::string>{"config.toml"}));
    // The total spans both lists: 16384 for the standalone tools plus 1052672 for the managed ones
    // gives 1069056.
    EXPECT_EQ(result.totalBytes(), 8192 + 4096 + 4096 + (1 << 20) + 4096);
}

// "both" owns rg and fd, so it shows 4096 + 8192 = 12288, while the other two crates own one
// program each. Adding the rows would give 24576, but the total counts each location once and
// stays at 12288.
TEST_F(CommandLineToolScannerTest, AToolOfSeveralLocationsHasTheirSumAndASharedLocationCountsOnce) {
    for (const char* bin : {"rg", "fd"}) fixtures::writeExecutable(home, ".cargo/bin/" + std::string(bin));
    home.writeFile(".cargo/.crates2.json", R"json({"installs": {
        "both 1": {"bins": ["rg", "fd"]},
        "fd-find 1": {"bins": ["fd"]},
        "ripgrep 1": {"bins": ["rg"]}}})json");
    const fixtures::FakeSizing sizing(sized({{at(".cargo/bin/rg"), 4096}, {at(".cargo/bin/fd"), 8192}}));
    const auto result = scan();
    ASSERT_EQ(result.managed.size(), 3u);
    EXPECT_EQ(result.managed[0].name, "both");
    EXPECT_EQ(result.managed[0].sizeBytes, 12288);
    EXPECT_EQ(result.managed[1].name, "fd-find");
    EXPECT_EQ(result.managed[2].name, "ripgrep");
    EXPECT_EQ(result.totalBytes(), 12288);
}

// No fake is in place here, so the real measurement runs. The expected value comes from du on the
// same folder, not from the 20000 bytes written, because disk usage is counted in allocated
// blocks.
TEST_F(CommandLineToolScannerTest, MeasuresRealFoldersAsDuDoes) {
    shimTool("acme");
    home.writeFileOfSize(".acme/lib/data", 20000);
    const auto result = scan();
    ASSERT_EQ(result.standalone.size(), 1u);
    EXPECT_EQ(result.standalone[0].sizeBytes, fixtures::gnuDu(home.path(".acme")));
}

}  // namespace
