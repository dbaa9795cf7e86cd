#pragma once

#include <memory>

namespace vantorel {

class RemovedAppReviewMonitor;
struct ShellServices;

// The application's removed-app monitor over its main window, created on
// first use after the application object exists.
std::shared_ptr<RemovedAppReviewMonitor> liveRemovedAppMonitor();

// The shared shell services with the live removed-app monitor, the
// handler of apps handed in from outside and the actions in place.
ShellServices& applicationShellServices();

}  // namespace vantorel
