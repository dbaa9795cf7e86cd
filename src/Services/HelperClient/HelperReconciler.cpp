/*
 * Compares the helper's version with the expected one and, if they differ or no answer came,
 * reloads once and compares again. `isEnabled`, `probe` and `log` are called unchecked and must be
 * set; only `reload` may be empty.
 */
#include "Services/HelperClient/HelperReconciler.h"

#include <fmt/format.h>

namespace vantorel::HelperReconciler {

namespace {

ReconcileOutcome notReady(const std::optional<std::string>& installed) {
    return installed ? ReconcileOutcome::stale : ReconcileOutcome::unreachable;
}

}  // namespace

ReconcileOutcome reconcile(std::string_view expectedVersion, const Steps& steps) {
    if (!steps.isEnabled()) return ReconcileOutcome::notEnabled;
    auto installed = steps.probe();
    // An empty optional equals no string, so a silent helper goes on to the reload just as a stale
    // one does.
    if (installed == expectedVersion) return ReconcileOutcome::ready;

    if (!steps.reload) {
        steps.log("helper not ready and this copy of Vantorel may not reload it");
        return notReady(installed);
    }
    steps.log(installed ? fmt::format("stale helper {} (want {}), reloading", *installed, expectedVersion)
                        : std::string("enabled helper is unreachable, reloading"));
    steps.reload();
    // Asked again because the service may no longer be enabled after the reload.
    if (!steps.isEnabled()) return ReconcileOutcome::notEnabled;
    installed = steps.probe();
    if (installed == expectedVersion) return ReconcileOutcome::ready;
    steps.log(fmt::format("helper not ready after reload (installed {}, want {}), not sending the move",
                          installed.value_or("unreachable"), expectedVersion));
    return notReady(installed);
}

}  // namespace vantorel::HelperReconciler
