#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Models/LastScanRows.h"
#include "Models/ScanQueue.h"
#include "Platform/Clock.h"
#include "SubtitleCounts.h"

namespace vantorel {
class KestroStore;
}

namespace vantorel::PageHeaders {

// The line under each page's title: counts and bytes found, the age of the
// figures and the scan under way. Texts are derived afresh from the store's
// state and the date passed in, never cached, so a later date alone moves
// "5 minutes ago" on.

// "N items · X recoverable".
std::string pageSubtitle(int64_t count, int64_t bytes);

// "From the last scan, 2h ago", with " · Checking again…" while the step
// waits or runs; none when the sections show no saved rows.
std::optional<std::string> lastScanSubtitle(const KestroStore& store, const std::vector<LastScanSection>& showing,
                                            ScanStep step, bool isScanning, Date now);

std::optional<std::string> overviewPageSubtitle(const KestroStore& store, Date now);
std::string largeFilesPageSubtitle(const KestroStore& store, const LargeFilesListView& list = {});
std::optional<std::string> uninstallerPageSubtitle(const KestroStore& store);
// The installed apps' line in two parts: "12 apps", and the selection or
// the total ("2 selected · 1.3 GB", "40 GB", "Measuring space…"); none
// while no app is listed.
struct InstalledAppsSubtitleParts {
    std::string lead;
    std::string tail;
};
std::optional<InstalledAppsSubtitleParts> installedAppsSubtitleParts(const KestroStore& store);

// The subtitle of the store's selected tab; none for pages without one.
std::optional<std::string> selectedPageSubtitle(const KestroStore& store, Date now,
                                                const LargeFilesListView& list = {});

// The step whose timing the selected page's header shows.
std::optional<ScanStep> selectedTimingStep(const KestroStore& store);

// The inputs of the header's timing label. `identity` changes whenever the
// label stands for another step, so each step keeps its own durations.
struct ScanTimingInputs {
    std::string identity;
    bool isScanning = false;
    bool isComplete = false;
    bool operator==(const ScanTimingInputs&) const = default;
};
// None on pages without a timing step.
std::optional<ScanTimingInputs> scanTimingInputs(const KestroStore& store);

}  // namespace vantorel::PageHeaders
