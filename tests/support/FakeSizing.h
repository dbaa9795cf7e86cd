#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Utilities/FolderSizing.h"
#include "Utilities/ProcessRunner.h"

namespace vantorel::fixtures {

// A measurement that answers 4 KiB for every path it is given.
inline FolderSizing::Sizes fourKilobytesEach(const std::vector<std::string>& paths, bool) {
    FolderSizing::Sizes sizes;
    for (const auto& path : paths) sizes.emplace(path, 4096);
    return sizes;
}

// A measurement that measures nothing, as when nothing can be read.
inline FolderSizing::Sizes measuresNothing(const std::vector<std::string>&, bool) {
    return {};
}

// A measurement that answers 4 KiB each once `gate` is open.
inline FolderSizing::Measurement afterGate(const std::atomic<bool>& gate) {
    return [&gate](const std::vector<std::string>& paths, bool staysOnVolume) {
        while (!gate) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return fourKilobytesEach(paths, staysOnVolume);
    };
}

// GNU du's size of one path measured alone, in bytes, the reference a real
// measurement is held to; none when du prints no line for it. Its
// NUL-terminated output keeps any name unambiguous.
inline std::optional<std::int64_t> gnuDu(const std::filesystem::path& path, bool staysOnVolume = false) {
    const auto output = ProcessRunner::run("/usr/bin/du", {staysOnVolume ? "-skx0" : "-sk0", "--", path.string()}, 60);
    if (!output) return std::nullopt;
    const auto& text = output->stdout;
    const auto tab = text.find('\t');
    if (tab == std::string::npos || text.substr(tab + 1) != path.string() + '\0') return std::nullopt;
    return std::stoll(text.substr(0, tab)) * 1024;
}

// Stands in for the folder-sizing runs of the whole process while it lives:
// every run is answered by `answer` after `delay`, and recorded with how many
// runs were measuring at that moment.
class FakeSizing {
public:
    struct Run {
        std::vector<std::string> paths;
        bool staysOnVolume = false;
        int runningAtOnce = 0;
    };

    explicit FakeSizing(FolderSizing::Measurement answer = fourKilobytesEach,
                        std::chrono::milliseconds delay = std::chrono::milliseconds(0))
        : answer_(std::move(answer)),
          delay_(delay),
          replaced_([this](const auto& paths, bool staysOnVolume) { return measure(paths, staysOnVolume); }) {}

    std::vector<Run> runs() const {
        std::lock_guard guard(lock_);
        return runs_;
    }
    // The folder count of every run, smallest first.
    std::vector<std::size_t> folderCounts() const {
        std::vector<std::size_t> counts;
        for (const auto& run : runs()) counts.push_back(run.paths.size());
        std::sort(counts.begin(), counts.end());
        return counts;
    }
    int mostAtOnce() const {
        int most = 0;
        for (const auto& run : runs()) most = std::max(most, run.runningAtOnce);
        return most;
    }

private:
    FolderSizing::Sizes measure(const std::vector<std::string>& paths, bool staysOnVolume) {
        const int atOnce = ++running_;
        {
            std::lock_guard guard(lock_);
            runs_.push_back({paths, staysOnVolume, atOnce});
        }
        std::this_thread::sleep_for(delay_);
        auto sizes = answer_(paths, staysOnVolume);
        --running_;
        return sizes;
    }

    FolderSizing::Measurement answer_;
    std::chrono::milliseconds delay_;
    mutable std::mutex lock_;
    std::vector<Run> runs_;
    std::atomic<int> running_{0};
    FolderSizing::ReplacedMeasurement replaced_;
};

}  // namespace vantorel::fixtures
