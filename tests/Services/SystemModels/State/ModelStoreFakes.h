/*
 * Turns one FakeSystem into the bundle of callbacks the store runs on. A test fills its queues,
 * block list and hooks, passes services() to a store, and then reads back what the store asked for
 * from the recording fields. The callbacks hold a plain pointer to the FakeSystem, so it must
 * outlive any store built from it. Readings, volume figures, the block list and the gate go
 * through one mutex, while the clocks and the recorded calls are touched without it.
 */
#pragma once

// The system around the on-device models store, faked for the store's own
// tests and for the views over it: readings and volume figures from queues
// (the last one repeats), a worker answering through a handler, a guide
// panel that records, and clocks that move only when the store sleeps.

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <tuple>

#include <qcoro/qcorotask.h>

#include "Services/SystemModels/AppleIntelligenceDownloadBlock.h"
#include "Services/SystemModels/ModelFixtures.h"
#include "Services/SystemModels/State/AppleIntelligenceModelStore.h"

namespace vantorel::modelfakes {

using nlohmann::json;
using Store = AppleIntelligenceModelStore;
using WorkerOutcome = AppleIntelligenceWorker::Outcome;
using Folder = AppleIntelligenceFolderState;

// Decimal, unlike MiB below, so sums such as 103 * GB - 100 * GB come out as exactly 3 * GB.
inline constexpr std::int64_t GB = 1'000'000'000;
inline constexpr std::int64_t MiB = 1 << 20;

// Tests name sets by their position in this list, so reordering the catalog changes which set an
// index means.
inline const auto& catalog() {
    return AppleIntelligenceCatalog::sets();
}

// Every catalog set, the given ones present with records and sizes.
inline AppleIntelligenceReading readingWith(std::initializer_list<std::size_t> present) {
    AppleIntelligenceReading reading;
    for (std::size_t i = 0; i < catalog().size(); ++i) {
        const bool here = std::find(present.begin(), present.end(), i) != present.end();
        reading.sets.push_back(fixtures::setReading(i, here ? 2 : 0, here ? std::int64_t(i + 1) * GB : 0,
                                                    here ? Folder::holdsFiles : Folder::empty));
    }
    return reading;
}

struct WorkerCall {
    std::string operation;
    json request;
    double timeout;
};

class RecordingGuidePanel final : public SettingsGuidePanel {
public:
    void show(Guide guide, std::function<void()> onCancel) override {
        shown.push_back(guide);
        onCancel_ = std::move(onCancel);
    }
    // Dropping the callback means a Cancel pressed after the panel is gone does nothing.
    void hide() override {
        ++hides;
        onCancel_ = nullptr;
    }
    // The panel's own Cancel button.
    void pressCancel() {
        // Moved out first because hide() clears the member; the action then runs with the panel
        // already hidden and may show it again.
        auto action = std::move(onCancel_);
        hide();
        if (action) action();
    }

    std::vector<Guide> shown;
    int hides = 0;

private:
    std::function<void()> onCancel_;
};

// The system around the store: readings and volume figures from queues (the
// last one repeats), a worker answering through a handler, clocks that move
// only when the store sleeps.
class FakeSystem {
public:
    // Must hold at least one entry whenever the store reads, since the front is taken without an
    // emptiness check.
    std::deque<AppleIntelligenceReading> readings{readingWith({})};
    std::vector<std::string> blocks;
    // Kept apart from the raw figures so that a test can let the two disagree about how much came
    // free.
    std::deque<std::optional<std::int64_t>> shown{100 * GB};
    std::deque<std::optional<std::int64_t>> raw{100 * GB};
    // A type lookup answers with the catalog's own type, so the check passes by default. Other
    // operations, and lookups of an unknown set, succeed with an empty object.
    std::function<WorkerOutcome(const WorkerCall&)> worker = [](const WorkerCall& call) {
        if (call.operation == "asset-type") {
            for (const auto& set : catalog())
                if (set.name == call.request["assetSet"])
                    return WorkerOutcome{true, {{"assetType", set.assetType}}, {}};
        }
        return WorkerOutcome{true, json::object(), std::nullopt};
    };
    // Runs at each one-second sleep of the store, after the clocks moved.
    std::function<void()> onSleep;
    std::vector<WorkerCall> calls;
    std::vector<std::string> opened;
    std::vector<
        std::tuple<std::vector<AppleIntelligenceModelSet>, AppleIntelligenceReading, std::optional<std::int64_t>>>
        recorded;
    std::vector<std::filesystem::path> profilesWritten;
    std::vector<std::string> profileBytes;
    std::shared_ptr<RecordingGuidePanel> panel = std::make_shared<RecordingGuidePanel>();
    // Separate from the wall clock, so a test can make one jump without the other.
    double monotonic = 1000;
    Date wallClock{std::chrono::seconds{1'800'000'000}};
    std::filesystem::path profileFolder;
    int reads = 0;
    // Reads are numbered from 1, so 0 holds none.
    int heldRead = 0;  // the number of the read to hold until `openGate`

    Store::Services services() {
        Store::Services s;
        s.read = [this] {
            std::unique_lock lock(mutex_);
            // Counted before the gate, so a held read keeps its number while later ones pass.
            // Waiting gives up the mutex, which is what lets them through.
            const int number = ++reads;
            gate_.wait(lock, [&] { return number != heldRead || open_; });
            // Taken after the wait: if read 1 is held, read 2 gets the first queued reading and
            // read 1 a later one.
            auto reading = readings.front();
            if (readings.size() > 1) readings.pop_front();
            return reading;
        };
        s.installedBlocks = [this] {
            std::lock_guard lock(mutex_);
            return blocks;
        };
        s.runWorker = [this](std::string operation, json request, double timeout) {
            // The pointer and the call go in as parameters because a coroutine copies those into
            // its frame, where they last as long as the task.
            return answer(this, {std::move(operation), std::move(request), timeout});
        };
        s.siriLanguage = [] { return std::optional<std::string>("en-US"); };
        s.definedAliasValues = [](const std::string& key) {
            return key == "com.apple.Settings.AppleIntelligence" ? std::set<std::string>{"language_en_US"}
                                                                 : std::set<std::string>{};
        };
        s.recordRemoval = [this](const auto& sets, const auto& before, auto freed) {
            recorded.emplace_back(sets, before, freed);
        };
        s.otherAccounts = [] {
            return std::vector<AppleIntelligenceAccount>{{"anna", AppleIntelligenceAccount::Usage::off}};
        };
        s.shownAvailableBytes = [this] { return next(shown); };
        s.rawAvailableBytes = [this] { return next(raw); };
        // Returns at once and leaves the fake clocks alone, so settling adds nothing to the
        // measured waits.
        s.settleSleep = [](VolumeCapacityReader::Seconds) {};
        // Writes a real file into profileFolder. The bytes are recorded even when writing fails,
        // the path only on success.
        s.writeProfile = [this](const std::string& bytes) {
            profileBytes.push_back(bytes);
            auto written = AppleIntelligenceDownloadBlock::writeProfile(bytes, profileFolder);
            if (const auto* file = std::get_if<std::filesystem::path>(&written)) profilesWritten.push_back(*file);
            return written;
        };
        s.removeProfile = [](const std::filesystem::path& file) {
            AppleIntelligenceDownloadBlock::removeProfile(file);
        };
        s.open = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        s.guidePanel = panel;
        s.sleep = [this](double seconds) { return pause(this, seconds); };
        s.monotonicNow = [this] { return monotonic; };
        s.now = [this] { return wallClock; };
        return s;
    }

    void setBlocks(std::vector<std::string> types) {
        std::lock_guard lock(mutex_);
        blocks = std::move(types);
    }
    // The gate stays open for the rest of this object's life.
    void openGate() {
        std::lock_guard lock(mutex_);
        open_ = true;
        gate_.notify_all();
    }
    void waitForReads(int count) {
        std::unique_lock lock(mutex_);
        gate_.wait_for(lock, std::chrono::seconds(10), [&] { return reads >= count; });
    }
    std::vector<std::string> operations() const {
        std::vector<std::string> names;
        for (const auto& call : calls) names.push_back(call.operation);
        return names;
    }

private:
    static QCoro::Task<WorkerOutcome> answer(FakeSystem* system, WorkerCall call) {
        // Recorded before the handler runs, so a handler that looks at calls finds its own call
        // last.
        system->calls.push_back(call);
        co_return system->worker(call);
    }
    static QCoro::Task<> pause(FakeSystem* system, double seconds) {
        // Both clocks move before the hook runs, so onSleep sees the time after the sleep. No real
        // time passes.
        system->monotonic += seconds;
        system->wallClock += std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
        if (system->onSleep) system->onSleep();
        co_return;
    }
    // Serves both volume queues; an entry of nullopt stands for a figure that could not be read.
    std::optional<std::int64_t> next(std::deque<std::optional<std::int64_t>>& queue) {
        std::lock_guard lock(mutex_);
        auto value = queue.front();
        if (queue.size() > 1) queue.pop_front();
        return value;
    }

    std::mutex mutex_;
    std::condition_variable gate_;
    bool open_ = false;
};

}  // namespace vantorel::modelfakes
