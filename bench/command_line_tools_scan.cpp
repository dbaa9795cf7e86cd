// The whole command-line tool scan over 1,000 npm globals under two nvm
// versions, 300 cargo installs, 200 pipx environments and 50 script-installed
// tools, beside one `du -sk` over the same folders, on the same tree in the
// same run.
//
//   bench_command_line_tools_scan [work-folder]
//
// Each measurement runs five times in turns after one warm-up pass; the
// median is printed. The figure to watch is the ratio scan / du (target
// <= 1.0): detection, discovery and sizing together against sizing alone.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "BenchMachine.h"
#include "BenchTiming.h"
#include "DuFigures.h"
#include "Platform/PlatformRoots.h"
#include "Services/CommandLineTools/Scan/CommandLineToolScanner.h"
#include "Utilities/ProcessRunner.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

using bench::median;
using bench::secondsFor;

// An odd number of rounds has one middle time when sorted, and the slowest two cannot pull the
// median up.
constexpr int rounds = 5;

// Creates missing parent folders first, since ofstream does not. The stream is a temporary, closed
// at the end of its statement, so the content is written before the mode changes; chmod sets 0755
// whatever the umask.
void writeFile(const fs::path& file, std::size_t bytes, bool executable = false) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << std::string(bytes, 'x');
    if (executable) ::chmod(file.c_str(), 0755);
}

// A package or environment as real ones are: a few folders of small files.
void writePackage(const fs::path& folder, int index) {
    // Four files go to lib and eight to dist. Sizes run from 100 to 4,000 bytes and depend only on
    // the two indices, so each build gives the same tree: index 1, file 2 gives 65 % 40 + 1 = 26,
    // hence 2,600 bytes.
    for (int file = 0; file < 12; ++file)
        writeFile(folder / (file % 3 == 0 ? "lib" : "dist") / fmt::format("f{}.js", file),
                  static_cast<std::size_t>((index * 31 + file * 17) % 40 + 1) * 100);
    writeFile(folder / "package.json", 300);
}

// Returns the folders and files the scan measures, in no particular order.
std::vector<fs::path> buildHome(const fs::path& home) {
    std::vector<fs::path> measured;
    for (const char* version : {"v18.20.4", "v20.11.1"}) {
        const auto prefix = home / ".nvm/versions/node" / version;
        writeFile(prefix / "bin/node", 100, true);
        writeFile(prefix / "bin/npm", 100, true);
        // Both versions get the same 500 names and sizes, so their packages differ only by the
        // version in the path.
        for (int index = 0; index < 500; ++index) {
            const auto package = prefix / "lib/node_modules" / fmt::format("package-{:03}", index);
            writePackage(package, index);
            measured.push_back(package);
        }
    }
    const auto cargoBin = home / ".cargo/bin";
    writeFile(cargoBin / "cargo", 100, true);
    std::string manifest = R"({"installs": {)";
    for (int index = 0; index < 300; ++index) {
        const auto name = fmt::format("crate-{:03}", index);
        // Sizes step from 4,096 to 204,800 bytes and start over every 50 crates.
        writeFile(cargoBin / name, static_cast<std::size_t>(index % 50 + 1) * 4096, true);
        // The binary itself is listed, not its folder, because all crates share .cargo/bin with
        // cargo.
        measured.push_back(cargoBin / name);
        // Doubled braces print as single ones, and index 0 takes no leading comma. Index 1 appends
        // ,"crate-001 1.0.0 (registry)": {"bins": ["crate-001"]}.
        manifest += fmt::format("{}\"{} 1.0.0 (registry)\": {{\"bins\": [\"{}\"]}}", index ? "," : "", name, name);
    }
    // Closes the two objects opened before the loop. The .cargo folder must exist by now; writing
    // the binaries created it.
    std::ofstream(home / ".cargo/.crates2.json") << manifest << "}}";
    writeFile(home / ".local/bin/pipx", 100, true);
    for (int index = 0; index < 200; ++index) {
        const auto environment = home / ".local/pipx/venvs" / fmt::format("env-{:03}", index);
        writePackage(environment, index);
        measured.push_back(environment);
    }
    for (int index = 0; index < 50; ++index) {
        const auto name = fmt::format("tool{:02}", index);
        const auto folder = home / ("." + name);
        writeFile(folder / "bin" / name, 4096, true);
        writePackage(folder / "share", index);
        fs::create_directories(home / ".local/bin");
        // Throws if the link already exists, so the home must not hold one from an earlier build.
        // The link leads into the tool's own folder, which is what gets measured.
        fs::create_symlink(folder / "bin" / name, home / ".local/bin" / name);
        measured.push_back(folder);
    }
    return measured;
}

}  // namespace

int main(int argc, char** argv) {
    const auto [work, home] = bench::makeMachine(argc, argv, "command-line-tools-bench");
    const PackageManagerToolScanner::Roots roots{home, {work / "opt/homebrew"}};

    std::printf("building the tools in %s\n", work.c_str());
    std::vector<fs::path> measured;
    const double buildSeconds = secondsFor([&] { measured = buildHome(home); });
    std::printf("built in %.1f s\n", buildSeconds);

    ::sync();
    const auto duArguments = bench::duArguments(measured);
    // Untimed pass of both contenders, so the first timed round does not alone pay for reading a
    // cold tree.
    CommandLineToolScanResult result = CommandLineToolScanner::run(home, roots);
    std::optional<ProcessRunner::Output> du = ProcessRunner::run("/usr/bin/du", duArguments, 600);
    std::vector<double> scanTimes, duTimes;
    // Scan and du alternate so that a drift in machine load falls on both. Their outputs are
    // overwritten each round, and the figures printed below come from the last one.
    for (int round = 0; round < rounds; ++round) {
        scanTimes.push_back(secondsFor([&] { result = CommandLineToolScanner::run(home, roots); }));
        duTimes.push_back(secondsFor([&] { du = ProcessRunner::run("/usr/bin/du", duArguments, 600); }));
    }

    std::map<std::string, int> perManager;
    for (const auto& tool : result.managed) ++perManager[std::string(PackageManagers::displayName(tool.manager))];
    // Set even when zero, so this line is always printed, whereas a manager without tools gets
    // none.
    perManager["script-installed"] = static_cast<int>(result.standalone.size());
    for (const auto& [manager, count] : perManager) std::printf("%-17s %5d tools\n", manager.c_str(), count);

    const double scanSeconds = median(scanTimes);
    const double duSeconds = median(duTimes);
    const auto duBytes = bench::totalOf(bench::duSizes(du));
    std::printf("whole command-line tool scan: %.4f s  (%lld bytes)\n", scanSeconds,
                static_cast<long long>(result.totalBytes()));
    std::printf("du -sk over the same %zu items: %.4f s  (%lld bytes)\n", measured.size(), duSeconds,
                static_cast<long long>(duBytes));
    // Only reported: a ratio above the target still exits with 0.
    std::printf("ratio scan / du: %.2f (target <= 1.0)\n", scanSeconds / duSeconds);
    std::error_code error;
    fs::remove_all(work, error);
    return 0;
}
