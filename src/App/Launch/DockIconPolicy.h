#pragma once

#include <functional>

namespace vantorel {

// With a Dock icon (on this desktop: a task-bar entry) or without one.
enum class ActivationPolicy { regular, accessory };

// What the Dock icon policy needs of the running application.
class ActivationPolicyHost {
public:
    virtual ~ActivationPolicyHost() = default;
    virtual ActivationPolicy currentActivationPolicy() const = 0;
    virtual bool isShowingModal() const = 0;
    virtual bool hasRevealableWindow() const = 0;
    // Whether the change took effect.
    virtual bool setPolicy(ActivationPolicy policy) = 0;
    virtual void revealWindow() = 0;
    virtual void afterCurrentRunloopTurn(std::function<void()> work) = 0;
};

namespace DockIconPolicy {

// Switches to the wished policy unless it is in force or a modal window
// runs; after a change the main window is revealed on the next turn, since
// switching can hide it (not when the icon was hidden with no window to show).
// The host must outlive the next run-loop turn.
void apply(bool hidesDockIcon, ActivationPolicyHost& host);

}  // namespace DockIconPolicy
}  // namespace vantorel
