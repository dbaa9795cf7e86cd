#pragma once

#include <functional>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Clock.h"
#include "Utilities/ProcessRunner.h"

// The start-up volume's local snapshots as the system's snapshot tool lists
// them, the rule of which ones stay, and their deletion by date stamp. No
// state: the snapshot store keeps what was read and judges removals.
namespace vantorel {

struct LocalSnapshot {
    std::string name;   // as listed, blanks trimmed ("com.apple.TimeMachine.<stamp>.local")
    std::string stamp;  // "2026-12-01-083015": what the delete command takes
    Date date{};

    // A snapshot of a completed backup to a backup disk.
    bool isFromLastBackup() const { return name.ends_with(".backup"); }

    bool operator==(const LocalSnapshot&) const = default;
};

// The snapshots, oldest first (equal dates by name, stably).
class LocalSnapshots {
public:
    LocalSnapshots() = default;
    explicit LocalSnapshots(std::vector<LocalSnapshot> all);

    const std::vector<LocalSnapshot>& all() const { return all_; }
    size_t count() const { return all_.size(); }
    std::optional<Date> oldest() const;
    std::optional<Date> newest() const;
    // Never removed: the newest snapshot's stamp and the newest backup
    // snapshot's stamp (at most two; every snapshot sharing one stays too).
    std::set<std::string> keptStamps() const;
    // The others, in list order.
    std::vector<LocalSnapshot> removable() const;
    // The newest snapshot is more than a day older than `now`.
    bool newestIsOld(Date now) const;
    std::vector<std::string> names() const;

    bool operator==(const LocalSnapshots&) const = default;

private:
    std::vector<LocalSnapshot> all_;
};

// The verdict of a snapshot removal, judged from the list read afterwards.
struct SnapshotRemovalOutcome {
    enum class Kind { removed, someLeft, noneRemoved, unverified };

    Kind kind = Kind::unverified;
    int count = 0;                      // removed: every targeted snapshot
    std::optional<int64_t> freedBytes;  // removed: the settled gain, when there was one
    int removedCount = 0;               // someLeft
    int leftCount = 0;                  // someLeft

    static SnapshotRemovalOutcome removed(int count, std::optional<int64_t> freedBytes) {
        return {Kind::removed, count, freedBytes, 0, 0};
    }
    static SnapshotRemovalOutcome someLeft(int removed, int left) { return {Kind::someLeft, 0, {}, removed, left}; }
    static SnapshotRemovalOutcome noneRemoved() { return {Kind::noneRemoved, 0, {}, 0, 0}; }
    static SnapshotRemovalOutcome unverified() { return {}; }

    // Still listed afterwards means not removed; no list afterwards means
    // the effect is unknown.
    static SnapshotRemovalOutcome judge(const std::vector<LocalSnapshot>& targeted,
                                        const std::optional<LocalSnapshots>& after, std::optional<int64_t> freedBytes);

    bool operator==(const SnapshotRemovalOutcome&) const = default;
};

namespace LocalSnapshotReader {

// Runs a tool with arguments and a time-out; none when it could not start.
using Runner =
    std::function<std::optional<ProcessRunner::Output>(const std::vector<std::string>& arguments, double timeout)>;

// The snapshot tool of the tool table, run for real.
std::optional<ProcessRunner::Output> runTool(const std::vector<std::string>& arguments, double timeout);
// Whether the tool table's snapshot tool is there to run. Machines without
// local snapshots have none, and the overview then leaves the row out.
bool isAvailable();

// Lists the snapshots (10 s): none when the tool could not run, timed out
// or failed; an empty list when it listed none. Blocks its thread.
std::optional<LocalSnapshots> read(const Runner& run = runTool);
// The tool's output as snapshots; lines not understood are skipped. Stamps
// are read in the process's local time zone.
LocalSnapshots parse(std::string_view text);
// "YYYY-MM-DD-hhmmss" in local time; none when malformed or naming a day
// or time that does not exist.
std::optional<Date> date(std::string_view stamp);
// Deletes one stamp after the other (60 s each), whatever each run gives.
// Only stamps `date` accepts reach the tool, each as one argument.
void deleteStamps(const std::vector<std::string>& stamps, const Runner& run = runTool);

}  // namespace LocalSnapshotReader
}  // namespace vantorel
