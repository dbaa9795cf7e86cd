/*
 * Turns the state of the scan queue into the words and symbol a tab shows before it has results. A
 * status is worked out from the caller's flag and the queue, then paired with the tab's copy to
 * give either the header line or the placeholder. Both of these pass it through shownStatus first,
 * so they agree on whether a scan appears as running. The two functions at the end ask the store
 * directly and take no part in that path.
 */
#include "ScanStatus.h"

#include <algorithm>

#include "Services/Store/KestroStore.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Views/Kit/ActionLabels.h"

namespace vantorel::PageHeaders {

ScanWaitStatus scanWaitStatus(const ScanQueueState& queue, ScanStep step, bool isScanning) {
    // Running is tested before queued, so a step that is active and also queued again reads as
    // scanning, not as waiting behind itself.
    if (isScanning || queue.active == step) return ScanWaitStatus::scanning();
    if (queue.isQueued(step)) return ScanWaitStatus::waiting(queue.active);
    return ScanWaitStatus::notScanned();
}

ScanWaitStatus scanWaitStatus(const KestroStore& store, ScanStep step, bool isScanning) {
    return scanWaitStatus(store.scanQueue(), step, isScanning);
}

const ScanWaitCopy& ScanWaitCopy::devTools() {
    // Built on the first call and kept until the process ends, so the texts stay in the language
    // that was in force at that call.
    static const ScanWaitCopy copy{
        ScanStep::cachesAndDevTools,
        Scanning{"hammer", localized("Looking for developer folders"),
                 localized("Brisklet is checking tool caches, simulators, and your projects.")},
        localized("Waiting to look for developer folders"),
        localized("Developer Tools not scanned yet"),
        localized("Use Scan to look for developer folders."),
    };
    return copy;
}

const ScanWaitCopy& ScanWaitCopy::largeFiles() {
    static const ScanWaitCopy copy{
        ScanStep::largeFiles,
        std::nullopt,
        localized("Waiting to look for large files"),
        localized("Large files not scanned yet"),
        localized("Use Scan to look for large files."),
    };
    return copy;
}

const ScanWaitCopy& ScanWaitCopy::apps() {
    static const ScanWaitCopy copy{
        ScanStep::apps,
        std::nullopt,
        localized("Waiting to find your apps"),
        localized("Apps not scanned yet"),
        localized("Use Rescan to find your apps."),
    };
    return copy;
}

ScanWaitStatus shownStatus(const ScanWaitStatus& status, const ScanWaitCopy& copy) {
    // The Large Files and Apps copies have no scanning wording, so their running step falls back
    // to waiting. The step ahead is left empty because the active step is this one, and naming it
    // would say that it waits for itself.
    if (status.kind == ScanWaitStatus::Kind::scanning && !copy.scanning) return ScanWaitStatus::waiting(std::nullopt);
    return status;
}

std::string subtitle(const ScanWaitStatus& status, const ScanWaitCopy& copy) {
    switch (shownStatus(status, copy).kind) {
    case ScanWaitStatus::Kind::notScanned:
        return localized("Not scanned yet");
    case ScanWaitStatus::Kind::scanning:
        return localized("Scanning\u2026");
    case ScanWaitStatus::Kind::waiting:
        break;
    }
    return kit::ScanQueueLabels::queued();
}

PlaceholderContent placeholderContent(const ScanWaitStatus& status, const ScanWaitCopy& copy) {
    const auto shown = shownStatus(status, copy);
    switch (shown.kind) {
    case ScanWaitStatus::Kind::notScanned:
        return {PlaceholderContent::Symbol::magnifyingGlass, {}, copy.notScannedTitle, copy.notScannedDetail};
    case ScanWaitStatus::Kind::scanning:
        // Reading copy.scanning without a test relies on shownStatus, which lets the scanning kind
        // through only when that wording is present.
        return {PlaceholderContent::Symbol::scanningRing, copy.scanning->symbol, copy.scanning->title,
                copy.scanning->detail};
    case ScanWaitStatus::Kind::waiting:
        break;
    }
    // The step ahead is empty when the queue has no active step, or when shownStatus replaced a
    // scanning status.
    auto detail = shown.behind
                      ? formatLocalized("Starts after Brisklet finishes scanning %@.", {displayName(*shown.behind)})
                      : localized("Starts in a moment.");
    return {PlaceholderContent::Symbol::spinner, {}, copy.waitingTitle, std::move(detail)};
}

bool isAwaitingFirstLargeFileScan(const KestroStore& store) {
    return store.isAwaitingFirstLargeFileScan();
}

bool hasLiveDevToolsRows(const KestroStore& store) {
    return !store.projectGroups().empty() || !store.devTools().empty() || !store.simulatorDevices().empty() ||
           !store.runningSimulatorDevices().empty() || !store.simulatorRuntimes().empty();
}

}  // namespace vantorel::PageHeaders
