#pragma once

// A folder shown a second time through another mount, in a private mount
// namespace of the test's own: the same test program runs again inside it,
// where the mirror is mounted, and nothing reaches this machine's mount
// table.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "Utilities/ProcessRunner.h"
#include "Utilities/TestHost.h"

namespace vantorel::fixtures {

// How a folder is mounted again: "$1" is the folder, "$2" the mirror, "$3"
// a scratch folder beside them.
struct MountedMirror {
    const char* name;
    const char* mountCommand;
};

inline void PrintTo(const MountedMirror& mirror, std::ostream* out) {
    *out << mirror.name;
}

// A bind mount shares its device with the folder it shows; an overlay
// gives its files a device of its own. An overlay may stand on another
// overlay, each giving the same file another device, and its upper layer
// may lie on another file system than its lower one, which changes the
// numbers the overlay gives its files.
inline constexpr MountedMirror mountedMirrors[] = {
    {"Bind", R"(mount --bind "$1" "$2")"},
    {"Overlay", R"(mkdir -p "$3/upper" "$3/work" && )"
                R"(mount -t overlay overlay -o "lowerdir=$1,upperdir=$3/upper,workdir=$3/work" "$2")"},
    {"OverlayOnAnOverlay",
     R"(mkdir -p "$3/middle" "$3/upper1" "$3/work1" "$3/upper2" "$3/work2" && )"
     R"(mount -t overlay overlay -o "lowerdir=$1,upperdir=$3/upper1,workdir=$3/work1" "$3/middle" && )"
     R"(mount -t overlay overlay -o "lowerdir=$3/middle,upperdir=$3/upper2,workdir=$3/work2" "$2")"},
    {"OverlayWithItsUpperLayerOnAnotherFileSystem",
     R"(mkdir -p "$3/other" && mount -t tmpfs tmpfs "$3/other" && mkdir -p "$3/other/upper" "$3/other/work" && )"
     R"(mount -t overlay overlay -o "lowerdir=$1,upperdir=$3/other/upper,workdir=$3/other/work" "$2")"},
};

// Why this machine refuses a private mount namespace; none when it allows one.
inline std::optional<std::string> mountNamespaceRefusal() {
    const auto refused = ProcessRunner::run("/usr/bin/unshare", {"--mount", "--", "/bin/true"}, 30);
    if (refused && refused->status == 0) return std::nullopt;
    return refused ? refused->stderr : std::string("unshare could not start");
}

// Runs the current test again in a mount namespace of its own where
// `mirror` shows `folder` at `mirrorFolder`, with `key` set to `value` in
// its environment (the inner run's sign that it is the inner one).
inline std::optional<ProcessRunner::Output> rerunWithMirror(const MountedMirror& mirror,
                                                            const std::filesystem::path& folder,
                                                            const std::filesystem::path& mirrorFolder,
                                                            const std::filesystem::path& scratch,
                                                            const std::string& key, const std::string& value) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    auto environment = TestHost::processEnvironment();
    environment[key] = value;
    return ProcessRunner::run(
        "/usr/bin/unshare",
        {"--mount", "--propagation", "private", "--", "/bin/sh", "-c",
         std::string(mirror.mountCommand) + R"( && shift 3 && exec "$@")", "sh", folder.string(), mirrorFolder.string(),
         scratch.string(), std::filesystem::read_symlink("/proc/self/exe").string(),
         std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()},
        120, environment);
}

}  // namespace vantorel::fixtures
