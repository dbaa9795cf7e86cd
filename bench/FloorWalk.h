#pragma once

// The least any sizing of a tree can do on this machine: eight threads take
// folders from one shared list, read each with getdents64 and ask statx for
// the allocated blocks of every entry, adding them up. No paths are built,
// no hard link is counted once only, no error is kept, nothing is reported
// per folder. A sizing that does its real work within a small factor of
// this has little left to win.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vantorel::bench {

namespace floorwalk {

struct LinuxDirent64 {
    ino64_t inode;
    off64_t offset;
    unsigned short length;
    unsigned char type;
    char name[];
};

class Queue {
public:
    void push(int folder) {
        {
            std::lock_guard lock(mutex_);
            folders_.push_back(folder);
            ++pending_;
        }
        ready_.notify_one();
    }

    // A folder to read, or -1 once every folder has been read.
    int pop() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !folders_.empty() || pending_ == 0; });
        if (folders_.empty()) return -1;
        const int folder = folders_.back();
        folders_.pop_back();
        return folder;
    }

    void done() {
        std::lock_guard lock(mutex_);
        if (--pending_ == 0) ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<int> folders_;
    std::size_t pending_ = 0;
};

inline std::int64_t readFolder(int folder, Queue& queue) {
    std::int64_t bytes = 0;
    alignas(8) char buffer[64 * 1024];
    while (true) {
        const long count = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer);
        if (count <= 0) break;
        for (long at = 0; at < count;) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
            at += entry->length;
            const char* name = entry->name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            struct statx status;
            if (::statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_BLOCKS, &status) != 0)
                continue;
            bytes += static_cast<std::int64_t>(status.stx_blocks) * 512;
            if (S_ISDIR(status.stx_mode)) {
                const int inner = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (inner >= 0) queue.push(inner);
            }
        }
    }
    ::close(folder);
    return bytes;
}

}  // namespace floorwalk

// The allocated bytes below `roots` (each root's own blocks included).
inline std::int64_t floorWalk(const std::vector<std::filesystem::path>& roots, unsigned threads = 8) {
    floorwalk::Queue queue;
    std::int64_t bytes = 0;
    for (const auto& root : roots) {
        struct statx status;
        if (::statx(AT_FDCWD, root.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_BLOCKS, &status) != 0) continue;
        bytes += static_cast<std::int64_t>(status.stx_blocks) * 512;
        if (!S_ISDIR(status.stx_mode)) continue;
        const int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder >= 0) queue.push(folder);
    }
    std::atomic<std::int64_t> total{bytes};
    std::vector<std::thread> workers;
    for (unsigned k = 0; k < threads; ++k)
        workers.emplace_back([&] {
            std::int64_t mine = 0;
            for (int folder; (folder = queue.pop()) >= 0; queue.done()) mine += floorwalk::readFolder(folder, queue);
            total += mine;
        });
    for (auto& worker : workers) worker.join();
    return total;
}

}  // namespace vantorel::bench
