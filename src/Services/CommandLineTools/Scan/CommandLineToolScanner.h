#pragma once

#include <filesystem>
#include <stop_token>

#include "Models/CommandLineTools.h"
#include "Services/CommandLineTools/PackageManagerToolScanner.h"

// One scan for command-line tools outside application bundles: the
// script-installed tools of hidden home folders and the tools of package
// managers, each measured, largest first. It decides nothing about what a
// tool is (detection and the package-manager scan do) and starts no
// program; a scan never fails: what cannot be measured counts 0 bytes.
namespace vantorel {

struct CommandLineToolScanner {
    std::filesystem::path home;
    PackageManagerToolScanner::Roots managerRoots;

    // The current user's home folder and the live package-manager roots.
    CommandLineToolScanner();
    CommandLineToolScanner(std::filesystem::path home, PackageManagerToolScanner::Roots managerRoots);

    // Blocks; call it off the main thread. A stop leaves the folders not
    // measured yet at 0 bytes.
    CommandLineToolScanResult scan(std::stop_token stop = {}) const;

    static CommandLineToolScanResult run(const std::filesystem::path& home,
                                         const PackageManagerToolScanner::Roots& managerRoots,
                                         std::stop_token stop = {});
};

}  // namespace vantorel
