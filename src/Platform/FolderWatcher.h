#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace vantorel {

// What happened to one path during a batch of events. Several kinds may be
// set at once when the same path changed more than once.
namespace FolderChangeKind {
enum : std::uint32_t {
    created = 1u << 0,
    removed = 1u << 1,
    modified = 1u << 2,  // contents or attributes written
    renamed = 1u << 3,   // moved in or out of its folder
    isFolder = 1u << 4,
};
}  // namespace FolderChangeKind

struct FolderChange {
    std::filesystem::path path;  // the item itself, below (or equal to) the watched root
    std::uint32_t kinds = 0;     // FolderChangeKind bits

    bool operator==(const FolderChange&) const = default;
};

// One coalesced delivery.
struct FolderEvents {
    std::vector<FolderChange> changes;  // one per path, in the order of first sight
    bool rootGone = false;              // the watched folder itself was removed or moved away
    bool mustRescan = false;            // the kernel dropped events; the tree must be read again
};

// Watches one folder with inotify and reports changes inside it in batches.
// A recursive watcher also watches every subfolder, including those created
// later (links are not followed). Changes are gathered for `latency` after
// the first event of a batch and delivered together; a zero latency
// delivers what each read brought. The handler runs on the watcher's own
// thread; it may destroy the watcher. Once the root is gone the watcher
// reports that once and then stays silent: open a new one.
class FolderWatcher {
public:
    struct Options {
        bool recursive = false;
        std::chrono::milliseconds latency{0};
    };
    using Handler = std::function<void(const FolderEvents&)>;

    // None when the folder cannot be watched (missing, not a folder, no
    // inotify instance left).
    static std::unique_ptr<FolderWatcher> open(const std::filesystem::path& folder, Options options, Handler handler);

    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    const std::filesystem::path& folder() const;

    struct State;

private:
    explicit FolderWatcher(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace vantorel
