// The Linux application sources over 2,000 desktop entries (half in the data
// home, half in a data folder, each starting a program of its own) and 50
// Flatpaks (25 per user, 25 system-wide, each with its exported entry),
// beside `find` reading the same entries (`-exec grep` for their names).
//
//   bench_linux_app_sources [work-folder]
//
// Each measurement runs five times in turns after one warm-up pass; the
// median is printed. The last line holds the figures.

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "BenchMachine.h"
#include "BenchTiming.h"
#include "Platform/LinuxAppSources.h"
#include "Platform/PlatformRoots.h"
#include "Utilities/ProcessRunner.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

// The first two counts apply to each of two places, so 2 * 1000 + 2 * 25 = 2050 applications are
// built, and main's exit status compares the listing with the same sum.
constexpr int entriesPerFolder = 1000;
constexpr int flatpaksPerInstallation = 25;
constexpr int rounds = 5;

// Both Name[de] and the action's own Name are there for a reader to tell apart from the entry's
// name. The pattern ^Name= passes over Name[de]=, and grep's -m1 stops before the action's line,
// so each entry yields one line.
void writeEntry(const fs::path& file, const std::string& name, const std::string& exec) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=" << name << "\nName[de]=" << name
                        << " (de)\nComment=A sample application\nExec=" << exec << " %U\nIcon=" << name
                        << "\nCategories=Utility;\nMimeType=text/plain;\n"
                        << "[Desktop Action new]\nName=New\nExec=" << exec << " --new\n";
}

// The folder's index is part of each name, as in app0x0007 and app1x0007, so no entry in one
// folder has the file name of an entry in the other.
void buildMachine(const fs::path& base, const PlatformRoots& roots) {
    const auto programs = base / "programs";
    fs::create_directories(programs);
    const std::vector<fs::path> folders{roots.dataHome / "applications", roots.dataDirs.front() / "applications"};
    for (size_t k = 0; k < folders.size(); ++k)
        for (int i = 0; i < entriesPerFolder; ++i) {
            const auto name = fmt::format("app{}x{:04}", k, i);
            const auto program = programs / name;
            // The temporary stream closes at the end of this statement, so the script is on disk
            // before its mode is changed.
            std::ofstream(program) << "#!/bin/sh\n";
            ::chmod(program.c_str(), 0755);
            writeEntry(folders[k] / ("org.example." + name + ".desktop"), name, program.string());
        }
    const std::vector<fs::path> installations{roots.dataHome / "flatpak/app", roots.flatpakSystem / "app"};
    for (size_t k = 0; k < installations.size(); ++k)
        for (int i = 0; i < flatpaksPerInstallation; ++i) {
            const auto id = fmt::format("org.example.Flat{}x{:02}", k, i);
            // Here current and active are plain folders, not symbolic links, so find reaches the
            // entry without being told to follow links.
            writeEntry(installations[k] / id / "current/active/export/share/applications" / (id + ".desktop"), id,
                       "flatpak run " + id);
            fs::create_directories(installations[k] / id / "current/active/files/bin");
        }
}

}  // namespace

int main(int argc, char** argv) {
    const auto [work, home] = bench::makeMachine(argc, argv, "linux-app-sources-bench");
    auto roots = PlatformRoots::current();
    roots.dataHome = home / ".local/share";
    // One data folder only, which buildMachine and the find command below both take with front().
    roots.dataDirs = {work / "usr/share"};
    PlatformRoots::setCurrent(roots);
    fs::create_directories(home);
    buildMachine(work, roots);
    const auto places = LinuxAppSources::Places::of(roots);

    std::string folders;
    // These must stay the four folders buildMachine fills, or the two sides measure different
    // work. The quotes keep a path with spaces as one shell argument.
    for (const auto& folder : {roots.dataHome / "applications", roots.dataDirs.front() / "applications",
                               roots.dataHome / "flatpak/app", roots.flatpakSystem / "app"})
        folders += " '" + folder.string() + "'";
    // The closing + hands many files to each grep, so the tool's time is not mostly that of
    // starting one process per entry.
    const auto find = "find" + folders + " -name '*.desktop' -type f -exec grep -H -m1 '^Name=' {} +";

    // Both outlive the lambdas that fill them, so the figures printed below come from the last
    // round.
    std::size_t listed = 0;
    std::optional<ProcessRunner::Output> found;
    const auto sources = [&] { listed = LinuxAppSources::list(places).size(); };
    const auto tool = [&] { found = ProcessRunner::run("/bin/sh", {"-c", find}, 600); };
    // One untimed pass of each, so the first timed round does not pay alone for reading the files
    // from disk.
    sources();
    tool();
    std::vector<double> ours, theirs;
    // Taking turns spreads a change in the machine's load over both sides.
    for (int round = 0; round < rounds; ++round) {
        ours.push_back(bench::secondsFor(sources));
        theirs.push_back(bench::secondsFor(tool));
    }
    const double sourcesSeconds = bench::median(ours);
    const double findSeconds = bench::median(theirs);
    const auto lines = found ? std::count(found->stdout.begin(), found->stdout.end(), '\n') : 0;
    const auto loads = bench::loadAverages();
    std::printf("Linux app sources:            %.4f s  (%zu apps)\n", sourcesSeconds, listed);
    std::printf("find -exec grep over entries: %.4f s  (%ld entries)\n", findSeconds, static_cast<long>(lines));
    std::printf("load %.2f %.2f %.2f\n", loads[0], loads[1], loads[2]);
    std::printf("apps=%zu sources_s=%.4f find_s=%.4f ratio_find=%.2f\n", listed, sourcesSeconds, findSeconds,
                sourcesSeconds / findSeconds);

    // With an error code, a failed removal does not throw, and the exit status still tells only
    // whether the last listing had all 2050 applications.
    std::error_code error;
    fs::remove_all(work, error);
    return listed == static_cast<std::size_t>(2 * entriesPerFolder + 2 * flatpaksPerInstallation) ? 0 : 1;
}
