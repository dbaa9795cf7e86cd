#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Models/LargeFileDuplicates.h"
#include "Platform/Clock.h"
#include "Services/LargeFiles/ICloudDownloadPolicy.h"

namespace vantorel {

// "Keep Only in iCloud": evicts the local copy of each file that passes the
// cloud download rules and that no process holds open, waits briefly until
// the space is really released, and reports per file what was freed or why
// it was left alone. Files stay in iCloud and in their folders; nothing goes
// to the Trash. Files are handled one after another; the open-file listing
// is taken once per call, and not at all when no file passed the rules.
class ICloudDownloadRemover {
public:
    struct Options {
        std::filesystem::path home{};
        ICloudDownloadPolicy::StateReader readState = ICloudDownloadState::read;
        // Evicts one file's local copy; false when it could not.
        std::function<bool(const std::filesystem::path&)> evict{};
        // One listing of the files that processes hold open, as lsof's field
        // output; none when it cannot be taken.
        std::function<std::optional<std::string>()> listOpenFiles{};
        std::function<Date()> now{};
        int settleAttempts = 6;
        std::chrono::milliseconds settleInterval{500};
        // Waits on the monotonic clock, waking early when `stop` is requested.
        std::function<void(std::chrono::milliseconds, std::stop_token)> wait{};
    };

    // Empty members take the live services: the hole-punching evictor, lsof, the
    // shared clock and a sleep on the steady clock.
    explicit ICloudDownloadRemover(Options options);

    // Never fails: every refusal becomes a skip with its sentence. After a
    // stop, files not yet looked at get no entry; what was evicted is still
    // settled and reported.
    ICloudDownloadReport removeDownloads(const std::vector<std::filesystem::path>& urls,
                                         std::stop_token stop = {}) const;

    static constexpr const char* cannotCheckOpenFiles = "Brisklet couldn't check whether an app has this file open.";
    static constexpr const char* openInAnApp = "This file is open in an app. Quit the app, then try again.";
    static constexpr const char* evictionFailed = "macOS couldn't remove this file's copy on this Mac.";

private:
    ICloudDownloadPolicy::Evaluation evaluate(const std::string& path) const;

    Options options_;
};

}  // namespace vantorel
