#pragma once

#include <optional>
#include <string>

#include "Models/ScanQueue.h"

namespace vantorel {
class KestroStore;
}

namespace vantorel::PageHeaders {

// Where one scan step stands in the store's queue. Recomputed from the
// published queue on every redraw; it has no storage.
struct ScanWaitStatus {
    enum class Kind { waiting, scanning, notScanned };
    Kind kind = Kind::notScanned;
    // While waiting: the step running at that moment, if any.
    std::optional<ScanStep> behind;

    static ScanWaitStatus waiting(std::optional<ScanStep> behind) { return {Kind::waiting, behind}; }
    static ScanWaitStatus scanning() { return {Kind::scanning, std::nullopt}; }
    static ScanWaitStatus notScanned() { return {Kind::notScanned, std::nullopt}; }
    bool operator==(const ScanWaitStatus&) const = default;
};

// The caller's own flag wins; otherwise the queue decides. The active step
// reads as scanning even when the caller does not know it runs.
ScanWaitStatus scanWaitStatus(const ScanQueueState& queue, ScanStep step, bool isScanning);
ScanWaitStatus scanWaitStatus(const KestroStore& store, ScanStep step, bool isScanning);

// The wording of one tab's placeholder. A tab without a scanning wording
// shows its waiting wording while its step runs.
struct ScanWaitCopy {
    struct Scanning {
        std::string symbol;
        std::string title;
        std::string detail;
    };
    ScanStep step;
    std::optional<Scanning> scanning;
    std::string waitingTitle;
    std::string notScannedTitle;
    std::string notScannedDetail;

    static const ScanWaitCopy& devTools();
    static const ScanWaitCopy& largeFiles();
    static const ScanWaitCopy& apps();
};

// A scanning status that the wording cannot show reads as waiting with
// nothing ahead.
ScanWaitStatus shownStatus(const ScanWaitStatus& status, const ScanWaitCopy& copy);

// The one line a page header shows for the status.
std::string subtitle(const ScanWaitStatus& status, const ScanWaitCopy& copy);

// What the placeholder draws for the status.
struct PlaceholderContent {
    enum class Symbol { magnifyingGlass, scanningRing, spinner };
    Symbol symbol = Symbol::magnifyingGlass;
    std::string ringSymbol;  // the ring's symbol name while scanning
    std::string title;
    std::string detail;
    bool operator==(const PlaceholderContent&) const = default;
};
PlaceholderContent placeholderContent(const ScanWaitStatus& status, const ScanWaitCopy& copy);

// Whether the large-files tab still waits for results of this run of the
// application: no rows, and no completed scan under the filter now in force.
bool isAwaitingFirstLargeFileScan(const KestroStore& store);
// Whether any developer list holds a live row (simulators alone count).
bool hasLiveDevToolsRows(const KestroStore& store);

}  // namespace vantorel::PageHeaders
