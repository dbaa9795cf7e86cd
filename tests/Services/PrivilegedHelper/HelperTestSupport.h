#pragma once

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Descriptor.h"
#include "Services/PrivilegedHelper/HelperSupport.h"

namespace vantorel {

inline std::string readText(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// An idle tracker whose checks wait until the test runs them.
struct ManualIdleTracker {
    std::vector<std::function<void()>> pending;
    std::vector<double> intervals;
    int idleCalls = 0;
    HelperIdleTracker tracker{30,
                              [this](double seconds, std::function<void()> work) {
                                  intervals.push_back(seconds);
                                  pending.push_back(std::move(work));
                              },
                              [this] { ++idleCalls; }};

    void runAll() {
        auto due = std::move(pending);
        pending.clear();
        for (auto& work : due) work();
    }
};

// A temporary folder in memory (/dev/shm) when the machine has one there,
// else in the temporary folder; removed when it goes.
class MemoryFolder {
public:
    MemoryFolder() {
        struct statfs status {};
        const bool inMemory = ::statfs("/dev/shm", &status) == 0 && status.f_type == TMPFS_MAGIC;
        std::string pattern = (inMemory ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) /
                              "vantorel-helper-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~MemoryFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    MemoryFolder(const MemoryFolder&) = delete;
    MemoryFolder& operator=(const MemoryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A chain of `depth` folders named "d" below `top` (itself the first),
// ending in a file "leaf"; deeper than any path the system would accept.
inline void makeDeepChain(const std::filesystem::path& top, int depth) {
    ASSERT_EQ(::mkdir(top.c_str(), 0755), 0);
    Descriptor current(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int level = 1; level < depth; ++level) {
        ASSERT_EQ(::mkdirat(current.get(), "d", 0755), 0);
        current = Descriptor(::openat(current.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(current.valid());
    }
    Descriptor leaf(::openat(current.get(), "leaf", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    ASSERT_TRUE(leaf.valid());
}

// How many folders the chain has, and the owner they all share with the
// leaf (-1 when they differ).
inline std::pair<int, uid_t> deepChainOwners(const std::filesystem::path& top) {
    Descriptor current(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int levels = 0;
    std::optional<uid_t> owner;
    bool same = true;
    while (current.valid()) {
        struct stat status {};
        ::fstat(current.get(), &status);
        ++levels;
        if (owner && *owner != status.st_uid) same = false;
        owner = status.st_uid;
        struct stat leaf {};
        if (::fstatat(current.get(), "leaf", &leaf, AT_SYMLINK_NOFOLLOW) == 0 && leaf.st_uid != *owner) same = false;
        current = Descriptor(::openat(current.get(), "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return {levels, same && owner ? *owner : static_cast<uid_t>(-1)};
}

// Removes such a chain from the bottom up, climbing through "..": no path
// or recursion ever gets deep, and each step costs the same.
inline void removeDeepChain(const std::filesystem::path& top) {
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    Descriptor current(::open(top.c_str(), flags));
    int levels = 0;
    while (current.valid()) {
        Descriptor next(::openat(current.get(), "d", flags));
        if (!next.valid()) break;
        current = std::move(next);
        ++levels;
    }
    if (!current.valid()) return;
    ::unlinkat(current.get(), "leaf", 0);
    for (; levels > 0; --levels) {
        Descriptor parent(::openat(current.get(), "..", flags));
        ASSERT_TRUE(parent.valid());
        ASSERT_EQ(::unlinkat(parent.get(), "d", AT_REMOVEDIR), 0);
        current = std::move(parent);
    }
    current.close();
    ASSERT_EQ(::rmdir(top.c_str()), 0);
}

}  // namespace vantorel
