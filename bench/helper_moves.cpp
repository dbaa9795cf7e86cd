// Moves one root-owned folder of 50,000 files (100 folders of 500) into a
// user's Trash and gives it to that user, through the privileged helper's
// service, beside `mv` into a trash folder followed by `chown -R` on an
// identical copy, in the same run and on the same file system. Median of
// three runs; each run builds both trees afresh.
//
//   bench_helper_moves [work-folder]      (as root)
//
// Everything happens in a temporary folder (or below work-folder), which is
// removed at the end.

#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchTiming.h"
#include "Platform/PlatformRoots.h"
#include "Services/PrivilegedHelper/HelperService.h"
#include "Utilities/ProcessRunner.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

// With 500 files to a folder this gives folders d000 to d099. The count is a multiple of
// `filesPerFolder`, so the last folder is full too.
constexpr int fileCount = 50'000;
constexpr int filesPerFolder = 500;
constexpr int runs = 3;
// Serves as both user and group id. Chown takes bare numbers, so no account with this id has to
// exist.
constexpr uid_t user = 4242;

// A folder is created just before its first file: i = 1000 makes d002, and i = 1234 then writes
// d002/f01234. The files belong to whoever runs the process, here root, which leaves the change of
// owner to be done.
void makeTree(const fs::path& folder) {
    for (int i = 0; i < fileCount; ++i) {
        const auto sub = folder / fmt::format("d{:03}", i / filesPerFolder);
        if (i % filesPerFolder == 0) fs::create_directories(sub);
        std::ofstream(sub / fmt::format("f{:05}", i), std::ios::binary) << std::string(256, 'x');
    }
}

// Only the last folder of the path changes owner; parents created on the way stay root's. A failed
// chown is printed and the run goes on.
void makeUsersFolder(const fs::path& folder) {
    fs::create_directories(folder);
    if (::chown(folder.c_str(), user, user) != 0) std::perror("chown");
}

bool run(const char* tool, const std::vector<std::string>& arguments) {
    const auto output = ProcessRunner::run(tool, arguments, 600);
    if (!output || !output->succeeded()) {
        std::fprintf(stderr, "%s failed: %s\n", tool, output ? output->stderrText().c_str() : "not started");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (::geteuid() != 0) {
        std::fprintf(stderr, "bench_helper_moves runs as root: it gives files to another user\n");
        return 1;
    }
    const fs::path work = bench::makeWorkFolder(argc, argv, "helper-moves-bench");
    const fs::path home = work / "Users/bench";
    PlatformRoots::setCurrent(PlatformRoots::underFolder(work, home));
    // The scheduling callback drops the function it is handed, so no idle timer ever fires during
    // a measurement.
    HelperIdleTracker idle(
        3600, [](double, std::function<void()>) {}, [] {});
    // The first callback accepts every request, and the second answers with the bench user
    // whatever id is asked for. It holds `home` by reference, so `home` must outlive the service.
    HelperService service(idle, {[](const HelperPeer&, const std::vector<std::string>&) {
                                     return KestroHelperProtocol::HelperMoveRefusal::accepted;
                                 },
                                 [&](std::uint32_t) -> std::optional<UserRecord> {
                                     return UserRecord{"bench", user, home};
                                 }});
    HelperPeer peer;
    // The request carries this process's pid but the bench user's ids, although the process itself
    // runs as root.
    peer.pid = ::getpid();
    peer.uid = user;
    peer.gid = user;

    std::vector<double> helperTimes, toolTimes;
    bool complete = true;
    for (int round = 0; round < runs && complete; ++round) {
        const fs::path trash = home / ".local/share/Trash";
        const fs::path source = home / "Library/Caches/bulk";
        const fs::path toolSource = work / "copy/bulk";
        const fs::path toolTrash = work / "tool-trash/files";
        // Clears what the previous round moved; on the first round these paths do not exist, which
        // remove_all accepts. `source` needs no clearing, since a successful round has moved it
        // away.
        fs::remove_all(home / ".local");
        fs::remove_all(work / "copy");
        fs::remove_all(work / "tool-trash");
        makeTree(source);
        makeTree(toolSource);
        // Each level is listed because `makeUsersFolder` re-owns just the one folder it is given.
        for (const auto& folder : {trash, trash / "files", trash / "info"}) makeUsersFolder(folder);
        fs::create_directories(toolTrash);
        ::sync();

        KestroHelperProtocol::MoveOutcome outcome;
        helperTimes.push_back(
            bench::secondsFor([&] { outcome = service.performMove(peer, {source.string()}, std::string(32, 'k')); }));
        // One path was requested, so exactly one must have moved, with no ownership left
        // unfinished.
        if (outcome.moved.size() != 1 || !outcome.ownershipIncomplete.empty()) {
            std::fprintf(stderr, "the helper did not move and re-own the folder\n");
            complete = false;
        }
        // After a failure the && chain skips the remaining commands. The meaningless time still
        // recorded is never printed, because main returns before the medians.
        toolTimes.push_back(bench::secondsFor([&] {
            complete = complete && run("/bin/mv", {toolSource.string(), toolTrash.string() + "/"}) &&
                       run("/bin/chown", {"-R", fmt::format("{}:{}", user, user), (toolTrash / "bulk").string()});
        }));
    }
    // Comes before the check, so a failed run removes its trees as well.
    fs::remove_all(work);
    if (!complete) return 1;

    const double helper = bench::median(helperTimes) * 1e3;
    const double tools = bench::median(toolTimes) * 1e3;
    std::printf("helper_moves: one folder of %d files (%d folders of %d), moved and re-owned, median of %d\n",
                fileCount, fileCount / filesPerFolder, filesPerFolder, runs);
    std::printf("  helper service        %8.1f ms\n", helper);
    std::printf("  mv + chown -R         %8.1f ms\n", tools);
    // Below 1 the helper was faster: 300 ms against 400 ms prints 0.75.
    std::printf("ratio helper / mv+chown %.2f\n", helper / tools);
    const double load = bench::printLoad("after");
    std::printf("helper_ms=%.1f tools_ms=%.1f ratio_tools=%.2f load=%.2f\n", helper, tools, helper / tools, load);
    return 0;
}
