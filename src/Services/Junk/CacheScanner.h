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

// The home folder's junk scan: every kind of cache the catalog knows,
// logs, crash reports, left-behind installers, partial downloads and stale
// browser frameworks.
//
// Locations are sent unsized the moment a phase meets them, so the list
// fills quickly; sizes follow in one bulk measuring pass, and the stream
// closes when the scan does. A path goes out once per scan at most, and
// only when no other scan owns it, the safety policy would offer it, the
// user has not excluded it, and (lacking Full Disk Access) it is not in a
// protected place.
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
