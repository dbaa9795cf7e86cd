#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "Models/ScanAccess.h"
#include "Platform/Clock.h"
#include "Services/Junk/CacheScanEvent.h"
#include "Utilities/EventStream.h"

namespace vantorel {

// The general junk scan of the current user's home folder: application
// caches, Application Support caches, known cache places, media caches,
// sandboxed apps' caches, old browser frameworks, logs, macOS installers
// and install leftovers, unfinished downloads and crash reports.
//
// A scan announces every location as soon as its phase finds it, without a
// size, then measures them all in bulk and sends their sizes; the stream
// ends with the scan. Nothing the developer scan claims, nothing the
// deletion safety policy would not offer, nothing the user excluded and,
// without Full Disk Access, nothing inside a protected place is announced;
// each path is announced at most once per scan.
class CacheScanner : public std::enable_shared_from_this<CacheScanner> {
public:
    // One announced location to measure, by its standardized path: kept as
    // text, it is never parsed into components on its way to the walk.
    struct SizeJob {
        std::string path;
        bool operator==(const SizeJob&) const = default;
    };

    // Scans take "now" from `clock`, or from Clock::shared() when none is given.
    static std::shared_ptr<CacheScanner> make(std::shared_ptr<const Clock> clock = nullptr);

    // Starts an independent scan. Cancelling or dropping the stream stops it
    // at its next check; what was already announced stays announced, and no
    // size is sent after that. A scanner released before the scan starts
    // gives a stream that ends at once, empty.
    EventStream<CacheScanEvent> scanGeneralStream(ScanAccess access);

    // Entries of ~/Library/Caches that are never reported (exact names): the
    // system's own caches and Docker's, which the developer scan handles.
    static const std::set<std::string, std::less<>>& excludedFromGeneralScan();

private:
    explicit CacheScanner(std::shared_ptr<const Clock> clock) : clock_(std::move(clock)) {}

    std::shared_ptr<const Clock> clock_;
};

}  // namespace vantorel
