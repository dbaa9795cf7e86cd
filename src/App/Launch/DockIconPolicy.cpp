/*
 * Switches the application between having and not having a Dock icon, asking the host first
 * whether the change is needed and possible.
 */
#include "App/Launch/DockIconPolicy.h"

namespace vantorel::DockIconPolicy {

void apply(bool hidesDockIcon, ActivationPolicyHost& host) {
    const auto target = hidesDockIcon ? ActivationPolicy::accessory : ActivationPolicy::regular;
    if (host.currentActivationPolicy() == target) return;
    if (host.isShowingModal()) return;
    if (!host.setPolicy(target)) return;
    // Only hiding asks for a revealable window; a return to regular reveals in any case.
    if (hidesDockIcon && !host.hasRevealableWindow()) return;
    host.afterCurrentRunloopTurn([&host] { host.revealWindow(); });
}

}  // namespace vantorel::DockIconPolicy
