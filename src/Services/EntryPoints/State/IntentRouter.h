#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <qcoro/qcorotask.h>

#include "Platform/Clock.h"
#include "Services/EntryPoints/State/IntentStore.h"

namespace vantorel {

// An answer with its size figure set in bold: the text and, when the figure
// is in it, the byte range of its first occurrence.
struct StyledAnswer {
    std::string text;
    std::optional<std::pair<std::size_t, std::size_t>> bold;  // offset, length

    // The figure of `bytes`, as `formatBytes` writes it, marked in `text`.
    static StyledAnswer bolding(int64_t bytes, std::string text);
    // The text with the bold range between the given markers.
    std::string marked(std::string_view open, std::string_view close) const;

    bool operator==(const StyledAnswer&) const = default;
};

// The one place where requests that arrive without the window (the command
// line's intents, apps handed to the application) drive the central store:
// clean safe junk, scan for junk, show one app in the uninstaller. It keeps
// no state of its own; each flow leaves its effects in the store and may
// run interleaved with others, so every flow tests the store again after
// each wait. Main thread only; it must outlive the flows it starts.
class IntentRouter {
public:
    struct CleanOutcome {
        enum class Kind { setupIncomplete, busy, nothingToClean, scanIncomplete, cleaned };
        Kind kind = Kind::setupIncomplete;
        int64_t bytes = 0;
        int failedCount = 0;

        std::string dialog() const;
        StyledAnswer styledAnswer() const;
        // "", " 1 item couldn't be moved." or " N items couldn't be moved.".
        static std::string failureNote(int failedCount);
        bool operator==(const CleanOutcome&) const = default;
    };

    struct ScanOutcome {
        enum class Kind { setupIncomplete, busy, scanIncomplete, found };
        Kind kind = Kind::setupIncomplete;
        int64_t bytes = 0;

        std::string dialog() const;
        StyledAnswer styledAnswer() const;
        bool operator==(const ScanOutcome&) const = default;
    };

    // Why the uninstaller cannot offer an app: a bundle is there but the list
    // does not hold it, or nothing is there any more.
    enum class UninstallMiss { notListed, gone };
    // Title and detail of the refusal, around the app's display name.
    static std::pair<std::string, std::string> refusal(UninstallMiss miss, const std::string& name);

    struct Parts {
        std::shared_ptr<IntentStore> store;
        // Brings the main window forward.
        std::function<void()> reveal;
        std::function<bool()> onboardingDone;
        // Opens the uninstall review; the store's own request when absent.
        std::function<QCoro::Task<>()> reviewUninstall;
        std::function<void(const std::string& title, const std::string& detail)> showRefusal;
    };

    static constexpr std::chrono::seconds freshness{3600};

    explicit IntentRouter(Parts parts);

    // `now` is the moment the freshness of the last scan is judged against.
    QCoro::Task<CleanOutcome> cleanSafeJunk(bool reduceMotion, Date now);
    QCoro::Task<ScanOutcome> scanMac();
    // `appID` is the app's standardized bundle path, `name` its display name.
    QCoro::Task<> showUninstaller(std::string appID, std::string name);

private:
    bool isCleaning() const;
    bool isCacheScanInProgress() const;
    bool hasFreshCacheResults(Date now) const;
    bool isStillWaiting(const std::string& appID) const;
    QCoro::Task<> waitForCacheScan();
    QCoro::Task<bool> appIsListed(std::string appID);
    QCoro::Task<> requestUninstallReview();
    // Resumes at each change of the store until `done` holds or the store
    // goes; `done` lives in the caller's frame, which awaits this.
    QCoro::Task<> waitUntil(const std::function<bool()>& done);

    Parts parts_;
};

}  // namespace vantorel
