#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <filesystem>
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
