#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

// When the main window draws a cleanup over its content instead of in a
// sheet: the small removal badge for removals without a progress overlay,
// and the centred layers of the overview's safe cleanup, of a confirmed
// cleanup's summary and of the onboarding celebration.
namespace CompletionOverlays {

struct Inputs {
    bool isDeleting = false;
    bool isManualCleaningInProgress = false;
    bool hasInteractiveSafeCleanupSession = false;
    bool hasManualDeletionSession = false;
    std::optional<std::int64_t> onboardingCelebrationMovedToTrashBytes = std::nullopt;
    // False while the window's content waits behind onboarding.
    bool isLifecycleActive = true;
};

enum class Layer { safeCleanupCelebration, onboardingCelebration, cleanupSummary };

struct LayerEntry {
    Layer layer;
    int stackingOrder;
    bool operator==(const LayerEntry&) const = default;
};

// The badge shows exactly while a removal runs that no session follows.
bool showsRemovalBadge(const Inputs& inputs);
std::string removalBadgeTitle();

// The layers to draw, in attach order, each with its stacking order: the
// onboarding celebration draws above a session's layer.
std::vector<LayerEntry> layers(const Inputs& inputs);

// How "Done" on a session's layer leaves: the layer's exit animation, then
// the disk figures read again after a pause, animated. Under reduce motion
// all of it happens at once and still.
struct DismissTiming {
    int layerExitMilliseconds = 0;
    int refreshDelayMilliseconds = 0;
    int refreshAnimationMilliseconds = 0;
    bool operator==(const DismissTiming&) const = default;
};
DismissTiming sessionDismissTiming(bool reduceMotion);

// Adding or removing a session layer animates over this long (none under
// reduce motion).
int sessionChangeAnimationMilliseconds(bool reduceMotion);

}  // namespace CompletionOverlays

}  // namespace vantorel
