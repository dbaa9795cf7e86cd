#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vantorel {

// One step the deleter reports while it runs.
struct DeletionProgressEvent {
    enum class Kind {
        itemStarted,   // the deleter turns to the item `name`
        bytesMoved,    // `bytes` more went to the Trash (an entry of a contents-only folder)
        itemFinished,  // an item was removed, credited `bytes`
    };

    Kind kind = Kind::itemStarted;
    std::string name;
    std::int64_t bytes = 0;

    static DeletionProgressEvent itemStarted(std::string name) { return {Kind::itemStarted, std::move(name), 0}; }
    static DeletionProgressEvent bytesMoved(std::int64_t bytes) { return {Kind::bytesMoved, {}, bytes}; }
    static DeletionProgressEvent itemFinished(std::int64_t bytes) { return {Kind::itemFinished, {}, bytes}; }

    bool operator==(const DeletionProgressEvent&) const = default;
};

// Where the deleter sends its events; may be empty.
using DeletionProgressHandler = std::function<void(const DeletionProgressEvent&)>;

// The running totals of one deletion, written from the deleter's thread and
// read by the session's poller. Progress crosses threads through this one
// small locked record instead of one main-thread hop per event.
class DeletionProgressBuffer {
public:
    struct Snapshot {
        std::int64_t bytesMovedToTrash = 0;
        int itemsCompleted = 0;
        std::optional<std::string> currentItemName;

        bool operator==(const Snapshot&) const = default;
    };

    // Any thread.
    void ingest(const DeletionProgressEvent& event);
    Snapshot snapshot() const;

    // A handler that feeds the buffer, for the deleter's progress closure;
    // it keeps the buffer alive as long as the deleter holds it.
    static DeletionProgressHandler feeding(std::shared_ptr<DeletionProgressBuffer> buffer);

private:
    mutable std::mutex lock_;
    Snapshot current_;
};

}  // namespace vantorel
