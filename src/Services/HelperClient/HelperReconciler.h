#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Whether the running helper speaks this application's protocol, and the
// one repair allowed when it does not: reload its registration and ask
// again. Pure over its four closures; it touches neither the service
// manager nor the helper itself.
namespace vantorel::HelperReconciler {

enum class ReconcileOutcome {
    notEnabled,   // the service is off, waits for approval or is not found
    ready,        // the helper answered exactly the expected version
    unreachable,  // the service is on but the helper gave no answer
    stale,        // the helper answered another version
};

struct Steps {
    std::function<bool()> isEnabled{};
    // The helper's version, or none when it did not answer.
    std::function<std::optional<std::string>()> probe{};
    // Reloads the registration; empty when this copy may not.
    std::function<void()> reload{};
    std::function<void(const std::string&)> log{};
};

// Probes at most twice and reloads at most once; no probe at all while the
// service is not enabled.
ReconcileOutcome reconcile(std::string_view expectedVersion, const Steps& steps);

}  // namespace vantorel::HelperReconciler
