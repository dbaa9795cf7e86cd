/*
 * Gives up the local copies of files that pass the iCloud rules and measures what that freed.
 * removeDownloads works in three steps: it sorts out duplicates and refusals, evicts each
 * remaining candidate after checking open files and the rules once more, then reads the evicted
 * files until their blocks are gone or the attempts run out. File access, eviction, time and
 * waiting go through the functions in options_, which the constructor fills where they are empty.
 */
#include "Services/LargeFiles/ICloudDownloadRemover.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>

#include "Platform/CloudItemState.h"
#include "Services/OpenFiles/OpenFileCheck.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/Uuid.h"

namespace vantorel {

namespace {

void sleepUnlessStopped(std::chrono::milliseconds interval, std::stop_token stop) {
    // Nobody else knows this mutex or condition, and the predicate stays false, so just the
    // timeout or a stop request ends the wait.
    std::mutex lock;
    std::condition_variable_any woken;
    std::unique_lock guard(lock);
    woken.wait_for(guard, stop, interval, [] { return false; });
}

// Whether a process holds the file open; none when the listing cannot be
// read, which proves nothing either way.
std::optional<bool> isHeldOpen(const std::string& listing, const std::filesystem::path& file) {
    const auto names = OpenFileCheck::spellings(file);
    const auto holders = OpenFileCheck::holders(listing, std::set<std::string>(names.begin(), names.end()));
    if (!holders) return std::nullopt;
    return !holders->empty();
}

}  // namespace

ICloudDownloadRemover::ICloudDownloadRemover(Options options) : options_(std::move(options)) {
    if (!options_.readState) options_.readState = ICloudDownloadState::read;
    if (!options_.evict) options_.evict = CloudItemState::evict;
    if (!options_.listOpenFiles) options_.listOpenFiles = [] { return OpenFileCheck::liveListing(); };
    if (!options_.now) options_.now = [] { return Clock::shared()->now(); };
    if (!options_.wait) options_.wait = sleepUnlessStopped;
}

ICloudDownloadPolicy::Evaluation ICloudDownloadRemover::evaluate(const std::string& path) const {
    return ICloudDownloadPolicy::evaluate(path, options_.home, options_.now(), options_.readState);
}

ICloudDownloadReport ICloudDownloadRemover::removeDownloads(const std::vector<std::filesystem::path>& urls,
                                                            std::stop_token stop) const {
    ICloudDownloadReport report;
    const auto skip = [&](const std::string& path, std::string reason) {
        report.skipped.push_back({path, std::move(reason)});
    };

    std::set<std::string> seen;
    std::vector<std::string> candidates;
    for (const auto& url : urls) {
        const auto path = standardizedPath(url);
        // Two spellings of one path that standardise alike are handled once, which keeps the freed
        // bytes from being counted twice.
        if (!seen.insert(path).second) continue;
        if (stop.stop_requested()) break;
        const auto decision = evaluate(path).decision;
        if (decision == ICloudDownloadDecision::evictable)
            candidates.push_back(path);
        else
            skip(path, skipReasonKey(decision));
    }

    struct Evicted {
        std::string path;
        int64_t before = 0;
    };
    std::vector<Evicted> evicted;
    if (!candidates.empty()) {
        const auto listing = options_.listOpenFiles();
        for (const auto& path : candidates) {
            if (stop.stop_requested()) break;
            const auto held = listing ? isHeldOpen(*listing, path) : std::nullopt;
            // A missing listing and an unreadable one both leave held empty. The file is then
            // kept, since an unknown holder is treated like a real one.
            if (!held || *held) {
                skip(path, held ? openInAnApp : cannotCheckOpenFiles);
                continue;
            }
            // The file may have changed since it was first looked at.
            const auto again = evaluate(path);
            if (again.decision != ICloudDownloadDecision::evictable) {
                skip(path, skipReasonKey(again.decision));
                continue;
            }
            if (!options_.evict(path)) {
                skip(path, evictionFailed);
                continue;
            }
            // The size comes from the second evaluation, the last reading before the eviction.
            evicted.push_back({path, again.state ? again.state->allocatedBytes : 0});
        }
    }

    // The system frees the blocks of an evicted file when it gets to it;
    // every file is read again together until none holds any.
    std::vector<std::optional<int64_t>> after(evicted.size());
    // With the default 6 attempts and 500 ms there are at most five waits, about 2.5 seconds in
    // total. After a stop the default wait returns at once, so the remaining readings follow
    // without a pause.
    for (int reading = 1; !evicted.empty(); ++reading) {
        for (std::size_t i = 0; i < evicted.size(); ++i) {
            const auto state = options_.readState(evicted[i].path);
            after[i] = state ? std::optional(state->allocatedBytes) : std::nullopt;
        }
        // A file that can no longer be read does not hold up the loop.
        const bool settled =
            std::none_of(after.begin(), after.end(), [](const auto& bytes) { return bytes && *bytes != 0; });
        if (settled || reading >= options_.settleAttempts) break;
        options_.wait(options_.settleInterval, stop);
    }
    for (std::size_t i = 0; i < evicted.size(); ++i) {
        // An unreadable size falls back to the size before, which reports 0 bytes freed. 8192
        // bytes before and 4096 after report 4096; growth is clamped to 0.
        const int64_t remaining = after[i].value_or(evicted[i].before);
        report.removed.push_back({evicted[i].path, std::max<int64_t>(0, evicted[i].before - remaining)});
    }
    report.id = makeUuidString();
    report.date = options_.now();
    return report;
}

}  // namespace vantorel
