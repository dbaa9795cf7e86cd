#pragma once

#include <memory>

namespace vantorel {

class RemovedAppReviewMonitor;

// Hands the self-uninstall the shell's own parts: the removed-app monitor
// with its agent, and the login item.
void installSelfUninstallOwners(std::shared_ptr<RemovedAppReviewMonitor> monitor);

}  // namespace vantorel
