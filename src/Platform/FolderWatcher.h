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
    bool mustRescan = false;            // events were dropped or a folder could not be watched: read the tree again
};

// Watches one folder with inotify and reports changes inside it in batches.
// A recursive watcher also watches the subfolders its descend rule admits
// (every one without a rule), including those created later; links are not
// followed. A subfolder the kernel refuses to watch (no watches left) is
// reported as `mustRescan`, since changes below it would go unseen. Changes are gathered for `latency` after
// the first event of a batch and delivered together; a zero latency
// delivers what each read brought. The handler runs on the watcher's own
// thread; it may destroy the watcher. Once the root is gone the watcher
// reports that once and then stays silent: open a new one.
class FolderWatcher {
public:
    // Asked for each subfolder of a recursive watch before it is watched and
    // entered; `depth` counts its components below the root (1 for an entry
    // of the root).
    using DescendRule = std::function<bool(const std::filesystem::path& folder, int depth)>;
    // The call that adds one watch, as inotify_add_watch (errno set on
    // failure); tests make it fail.
    using AddWatch = std::function<int(int inotify, const char* folder, std::uint32_t mask)>;
    struct Options {
        bool recursive = false;
        std::chrono::milliseconds latency{0};
        DescendRule descend{};
        AddWatch addWatch{};  // inotify_add_watch when empty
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
