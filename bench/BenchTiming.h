#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace vantorel::bench {

// Wall time of one run of `work`, in seconds.
inline double secondsFor(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The CPU time the calling thread has used, in milliseconds: what the main
// thread spends, undisturbed by other work on the machine taking the core.
inline double threadMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The CPU time, user and system, of every child process that has ended and
// been waited for, in milliseconds: an outside tool's own work, measured the
// way `threadMilliseconds` measures ours when the machine is busy.
inline double finishedChildrenMilliseconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The middle of several timings, so one disturbed run does not decide.
inline double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The machine's load averages over one, five and fifteen minutes: figures
// taken while other work shares the machine say so beside them.
inline std::array<double, 3> loadAverages() {
    std::array<double, 3> loads{};
    if (::getloadavg(loads.data(), 3) != 3) loads = {-1, -1, -1};
    return loads;
}

// Prints the load averages on a line of their own and answers the one-minute
// figure, for the benchmark's last line.
inline double printLoad(const char* when) {
    const auto loads = loadAverages();
    std::printf("load average %s: %.2f %.2f %.2f (%u cores)\n", when, loads[0], loads[1], loads[2],
                static_cast<unsigned>(::sysconf(_SC_NPROCESSORS_ONLN)));
    std::fflush(stdout);
    return loads[0];
}

// A fresh folder for a benchmark's tree: below the folder named on the
// command line, else in the temporary folder, by its canonical path (the
// form tools print it in). Exits when none can be made.
inline std::filesystem::path makeWorkFolder(int argc, char** argv, const char* prefix) {
    const std::filesystem::path base =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
    std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return std::filesystem::canonical(pattern);
}

// The folder of a benchmark's tree: "<work-folder>/<keptName>" when a work
// folder is named on the command line, where a tree built before is reused;
// otherwise a fresh temporary folder. `build` makes the tree in it when there
// is none yet; `describe` says what it builds.
inline std::filesystem::path preparedTree(int argc, char** argv, const char* keptName, const char* prefix,
                                          const std::string& describe,
                                          const std::function<void(const std::filesystem::path&)>& build) {
    const bool keeps = argc > 1;
    const std::filesystem::path base =
        keeps ? std::filesystem::path(argv[1]) / keptName : makeWorkFolder(argc, argv, prefix);
    const std::filesystem::path complete = base / "complete";
    if (keeps && std::filesystem::exists(complete)) {
        std::printf("reusing the tree in %s\n", base.c_str());
        return base;
    }
    std::printf("building %s in %s\n", describe.c_str(), base.c_str());
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    const double buildSeconds = secondsFor([&] { build(base); });
    std::FILE* mark = std::fopen(complete.c_str(), "w");
    if (mark) std::fclose(mark);
    std::printf("built in %.1f s\n", buildSeconds);
    return base;
}

// An outside tool run `runs` times: its own CPU time (what it costs on a busy
// machine) and its wall time, in milliseconds, one entry per run.
struct ToolRunTimes {
    std::vector<double> cpu;
    std::vector<double> wall;
};
inline ToolRunTimes timeToolRuns(int runs, const std::function<void()>& run) {
    ToolRunTimes times;
    for (int i = 0; i < runs; ++i) {
        const double before = finishedChildrenMilliseconds();
        times.wall.push_back(secondsFor(run) * 1e3);
        times.cpu.push_back(finishedChildrenMilliseconds() - before);
    }
    return times;
}

// A file of `bytes` whose content differs with `seed`, fast to make; the
// byte at `flipAt`, when given, is inverted (a near-copy).
inline void writePatternedFile(const std::filesystem::path& path, std::size_t bytes, uint64_t seed,
                               std::optional<std::size_t> flipAt = {}) {
    std::vector<uint64_t> words((bytes + 7) / 8);
    uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
    for (auto& word : words) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        word = state;
    }
    auto* data = reinterpret_cast<unsigned char*>(words.data());
    if (flipAt) data[*flipAt] ^= 0xFF;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    for (std::size_t done = 0; done < bytes;) {
        const auto wrote = ::write(fd, data + done, bytes - done);
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
}

}  // namespace vantorel::bench
