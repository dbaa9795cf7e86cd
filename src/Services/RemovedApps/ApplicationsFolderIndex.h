#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Models/InstalledApps.h"

namespace vantorel {

// The snapshot the application-folders watcher compares before and after a
// change: the ".app" bundles below the roots, each bundle folder's file
// number and where each root lay. A rebuild reuses the records of bundles
// whose file number did not change, so property lists are read only for new,
// replaced or incomplete bundles; the entries of a root whose drive went
// away are kept, so an unplugged drive removes no apps.
struct ApplicationsFolderIndex {
    struct RootLocation {
        std::int64_t device = 0;
        std::string resolvedPath;

        bool operator==(const RootLocation&) const = default;
    };

    std::map<std::string, InstalledApp> apps;          // by standardized bundle path
    std::map<std::string, std::uint64_t> fileNumbers;  // absent when lstat failed
    std::map<std::string, RootLocation> roots;         // by standardized root path

    // The lower-cased identifiers of the records that have one.
    std::set<std::string> bundleIDs() const;
    bool operator==(const ApplicationsFolderIndex&) const = default;

    // What the build asks the file system about device and file numbers, so
    // a test can move a root to another drive.
    struct Probes {
        std::function<std::optional<std::int64_t>(const std::string&)> deviceNumber;
        std::function<std::optional<std::uint64_t>(const std::string&)> fileNumber;
    };
    static Probes liveProbes();

    // The index of `roots` (in order; an earlier root wins a bundle both
    // reach), reusing `previous`. Blocks on the file system; shares nothing.
    static ApplicationsFolderIndex build(const std::vector<std::filesystem::path>& roots,
                                         const ApplicationsFolderIndex& previous, const std::filesystem::path& home,
                                         const Probes& probes = liveProbes());
    // The record of one bundle folder; without an identifier when its
    // Info.plist cannot be read (the bundle may still be copying in).
    static InstalledApp readApp(const std::filesystem::path& bundle);
};

}  // namespace vantorel
