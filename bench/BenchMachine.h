#pragma once

#include <cstdlib>
#include <filesystem>

#include "BenchTiming.h"
#include "Platform/PlatformRoots.h"

namespace vantorel::bench {

// A benchmark's own machine in a fresh work folder: the platform's roots,
// the home ("<work>/Users/bench" unless named) and the application's data
// and settings folders all lie inside it, so a scan or a store reads and
// writes none of the user's.
struct Machine {
    std::filesystem::path work;
    std::filesystem::path home;
};

inline Machine makeMachine(int argc, char** argv, const char* prefix, const char* homeInWork = "Users/bench") {
    Machine machine;
    machine.work = makeWorkFolder(argc, argv, prefix);
    ::setenv("XDG_DATA_HOME", (machine.work / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (machine.work / "config").c_str(), 1);
    machine.home = machine.work / homeInWork;
    PlatformRoots::setCurrent(PlatformRoots::underFolder(machine.work, machine.home));
    return machine;
}

}  // namespace vantorel::bench
