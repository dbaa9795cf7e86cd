/*
 * Derives from a set of flags which overlays the window draws and how long their transitions last.
 * No state is kept here, so a caller passes the current flags with each call.
 */
#include "Services/Cleaning/CompletionOverlays.h"

#include "Utilities/Localization.h"

namespace vantorel::CompletionOverlays {

namespace {

constexpr int sessionLayerOrder = 90;
constexpr int onboardingLayerOrder = 100;
constexpr int sessionChangeMilliseconds = 350;
constexpr int refreshDelayMilliseconds = 350;
constexpr int refreshAnimationMilliseconds = 600;

}  // namespace

bool showsRemovalBadge(const Inputs& inputs) {
    return inputs.isDeleting && !inputs.isManualCleaningInProgress;
}

std::string removalBadgeTitle() {
    return localized("Removing items…");
}

std::vector<LayerEntry> layers(const Inputs& inputs) {
    std::vector<LayerEntry> layers;
    if (!inputs.isLifecycleActive) return layers;
    // Attach order and stacking order are separate. With all three inputs set the entries carry
    // 90, 100 and 90, so the celebration in the middle still draws on top.
    if (inputs.hasInteractiveSafeCleanupSession) layers.push_back({Layer::safeCleanupCelebration, sessionLayerOrder});
    if (inputs.onboardingCelebrationMovedToTrashBytes)
        layers.push_back({Layer::onboardingCelebration, onboardingLayerOrder});
    if (inputs.hasManualDeletionSession) layers.push_back({Layer::cleanupSummary, sessionLayerOrder});
    return layers;
}

DismissTiming sessionDismissTiming(bool reduceMotion) {
    // The empty braces take the struct's defaults, which are 0 for all three durations.
    if (reduceMotion) return {};
    return {sessionChangeMilliseconds, refreshDelayMilliseconds, refreshAnimationMilliseconds};
}

int sessionChangeAnimationMilliseconds(bool reduceMotion) {
    return reduceMotion ? 0 : sessionChangeMilliseconds;
}

}  // namespace vantorel::CompletionOverlays
