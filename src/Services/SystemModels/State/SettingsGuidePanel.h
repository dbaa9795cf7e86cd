#pragma once

#include <functional>
#include <memory>

namespace vantorel {

// The floating panel that walks the user through a step in the system's
// settings (installing or removing a configuration profile) beside the
// settings window. The window layer installs the real panel; until then,
// and in tests, the shared panel shows nothing and only keeps its cancel
// action.
class SettingsGuidePanel {
public:
    enum class Guide { installProfile, removeProfile };

    virtual ~SettingsGuidePanel() = default;

    // Shows the guide and keeps `onCancel` (dropping an earlier one); the
    // panel's Cancel hides the panel, then runs it.
    virtual void show(Guide guide, std::function<void()> onCancel) = 0;
    // Takes the panel away and drops the kept action; harmless when hidden.
    virtual void hide() = 0;

    static std::shared_ptr<SettingsGuidePanel> shared();
    static void setShared(std::shared_ptr<SettingsGuidePanel> panel);
};

}  // namespace vantorel
