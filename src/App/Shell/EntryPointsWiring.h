#pragma once

#include <memory>

#include <qcoro/qcorotask.h>

#include "Services/EntryPoints/State/IntentCommand.h"
#include "Services/EntryPoints/State/ShellAlert.h"

namespace vantorel {

class ExternalUninstallRequests;
class IntentRouter;

// The router of requests from outside the window over the application's
// store, its main window and its onboarding state; built on first use and
// kept for the life of the process. Main thread.
IntentRouter& liveIntentRouter();
// The handler of apps handed to the application, answering with the shell's
// alerts.
std::shared_ptr<ExternalUninstallRequests> liveExternalUninstall();
// The alert the shell shows for a refused request: a message box that
// brings the application forward.
void presentAlert(AlertRequest request, std::function<void(int button)> answered);
// Runs a command-line action in this instance, with the desktop's reduced
// motion and the current date.
QCoro::Task<IntentReply> runLiveIntent(IntentInvocation invocation);

}  // namespace vantorel
