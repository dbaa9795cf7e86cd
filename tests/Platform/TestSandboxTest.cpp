#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "support/Sandbox.h"

namespace {

struct Probe {
    FILE* pipe = nullptr;

    Probe(const std::string& mine, const std::string& other, const std::filesystem::path& meeting) {
        const std::string command =
            std::string(VANTOREL_SANDBOX_PROBE) + " " + mine + " " + other + " '" + meeting.string() + "'";
        pipe = ::popen(command.c_str(), "r");
    }
    // What the probe printed, and whether it ended well.
    std::pair<std::string, bool> finish() {
        std::string output;
        std::array<char, 256> buffer{};
        while (pipe && ::fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
        const int status = pipe ? ::pclose(pipe) : -1;
        pipe = nullptr;
        if (!output.empty() && output.back() == '\n') output.pop_back();
        return {output, WIFEXITED(status) && WEXITSTATUS(status) == 0};
    }
};

// The sandboxes of child test hosts inside this process's.
std::set<std::filesystem::path> nestedSandboxes() {
    std::set<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(vantorel::fixtures::testSandbox()))
        if (entry.path().filename().string().starts_with("vantorel-sandbox-")) found.insert(entry.path());
    return found;
}

}  // namespace

TEST(TestSandbox, TwoTestProcessesWritingOneDefaultsKeyAtOnceReadBackTheirOwnValue) {
    const auto meeting = vantorel::fixtures::testSandbox() / "meeting";
    std::filesystem::create_directories(meeting);
    Probe first("first", "second", meeting);
    Probe second("second", "first", meeting);
    const auto [firstRead, firstEnded] = first.finish();
    const auto [secondRead, secondEnded] = second.finish();
    ASSERT_TRUE(firstEnded && secondEnded);
    EXPECT_EQ(firstRead, "first");
    EXPECT_EQ(secondRead, "second");
}

TEST(TestSandbox, TheRuntimeFolderIsTheSandboxesOwnAndOnlyItsOwners) {
    // Without one (or with one others may enter) Qt makes "runtime-<user>"
    // in the shared temporary folder and leaves it there.
    const auto runtime = vantorel::fixtures::testSandbox() / "runtime";
    const char* variable = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(std::filesystem::path(variable), runtime);
    EXPECT_EQ(std::filesystem::status(runtime).permissions(), std::filesystem::perms::owner_all);
}

TEST(TestSandbox, AChildTestHostThatDiesLeavesItsSandboxInsideItsParents) {
    // A death test runs this program again; the child dies without running
    // its exit handlers, so only its parent can take its sandbox away.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto before = nestedSandboxes();
    EXPECT_DEATH(std::abort(), "");
    const auto after = nestedSandboxes();
    ASSERT_EQ(after.size(), before.size() + 1) << "the child made its sandbox elsewhere";
    for (const auto& folder : after)
        if (!before.contains(folder)) EXPECT_TRUE(std::filesystem::is_directory(folder / "runtime")) << folder;
}
