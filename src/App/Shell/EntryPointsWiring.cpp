/*
 * Joins the intent router, the external uninstall handler and the message box to the application's
 * live objects. The router and the handler use each other: refusals from the router are shown by
 * the handler, and the handler opens the uninstaller through the router. Each looks the other up
 * inside a callback, when it is called, so building one does not require the other to exist yet.
 */
#include "App/Shell/EntryPointsWiring.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include "App/Launch/FirstRunGate.h"
#include "App/Shell/AppWindowPresenter.h"
#include "App/Shell/RemovedAppMonitorWiring.h"
#include "Platform/AppBundleReach.h"
#include "Platform/UserDefaults.h"
#include "Services/Apps/AppUninstallScanPolicy.h"
#include "Services/EntryPoints/State/ExternalUninstallRequests.h"
#include "Services/EntryPoints/State/IntentRouter.h"
#include "Services/ShellServices/ShellServices.h"
#include "Services/Store/AppEnvironment.h"
#include "Services/Store/AppFolderAdding.h"
#include "Services/Store/StoreBindings.h"
#include "Theme/Appearance.h"
#include "Utilities/AppSupportFolder.h"

namespace vantorel {

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// Turns the refusal text of the folder adding into a titled refusal; an empty result means the
// folder was taken. The path comes by value so that it lives in the coroutine frame while the
// adding is awaited.
QCoro::Task<std::optional<ExternalUninstallRequest::Refusal>> addAppFolder(std::filesystem::path folder) {
    const auto refused = co_await AppFolderAdding::add(std::move(folder), AppEnvironment::store());
    if (!refused) co_return std::nullopt;
    co_return ExternalUninstallRequest::Refusal{AppFolderAdding::refusalTitle(), *refused};
}

}  // namespace

// Never deleted: both live as long as the process, and their flows may
// still be waiting at exit.

IntentRouter& liveIntentRouter() {
    static IntentRouter* const shared = new IntentRouter({
        .store = intentStoreOver(AppEnvironment::store()),
        .reveal =
            [] {
                // Opened by the user now: no longer a window that a removed-app
                // review closes when it is done.
                applicationShellServices().removedAppMonitor->userOpenedWindow();
                AppWindowPresenter::reveal();
            },
        .onboardingDone = [] { return FirstRunGate::hasCompletedOnboarding(*standardUserDefaults()); },
        .reviewUninstall = {},
        .showRefusal = [](const std::string& title,
                          const std::string& detail) { liveExternalUninstall()->showRefusal(title, detail); },
    });
    return *shared;
}

std::shared_ptr<ExternalUninstallRequests> liveExternalUninstall() {
    // The deleter that does nothing is what keeps the object alive: with the usual one, destroying
    // this static pointer at exit could delete it.
    static const std::shared_ptr<ExternalUninstallRequests> shared(
        new ExternalUninstallRequests({
            .places = [] { return AppFolders::Places::live(); },
            .kestroBundleIDs = AppUninstallScanPolicy::protectedBundleIDs(),
            .readInfo = [](const std::filesystem::path& app) { return AppBundleReach::readInfoPlist(app); },
            .showUninstaller = [](std::string appID, std::string name) -> QCoro::Task<> {
                co_await liveIntentRouter().showUninstaller(std::move(appID), std::move(name));
            },
            .addFolder = &addAppFolder,
            .alerts = &presentAlert,
        }),
        [](ExternalUninstallRequests*) {});
    return shared;
}

// Returns as soon as the box is shown; the answer comes later, through the finished signal.
void presentAlert(AlertRequest request, std::function<void(int button)> answered) {
    AppWindowPresenter::activateApplication()();
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Brisklet"), text(request.title));
    box->setInformativeText(text(request.detail));
    // The box has no parent, so closing it is what frees it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    // Kept in the order of the request, because a button's position here is the number reported to
    // the caller. The first button accepts and is the default; the others reject.
    std::vector<QPushButton*> buttons;
    for (std::size_t index = 0; index < request.buttons.size(); ++index)
        buttons.push_back(box->addButton(text(request.buttons[index]),
                                         index == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    if (!buttons.empty()) box->setDefaultButton(buttons.front());
    auto answer = std::make_shared<std::function<void(int)>>(std::move(answered));
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, answer](int) {
        if (!*answer) return;
        const auto clicked = std::find(buttons.begin(), buttons.end(), box->clickedButton());
        // A click on the second of three buttons gives 1. A button outside the list gives -1, as
        // with a request without buttons, where Qt adds its own OK button.
        const int index = clicked == buttons.end() ? -1 : static_cast<int>(clicked - buttons.begin());
        // The stored function is emptied before it runs, so a further finished signal, even one
        // raised from inside the answer, finds nothing to call.
        std::exchange(*answer, {})(index);
    });
    box->show();
    box->raise();
    box->activateWindow();
}

QCoro::Task<IntentReply> runLiveIntent(IntentInvocation invocation) {
    co_return co_await IntentCommand::run(liveIntentRouter(), std::move(invocation),
                                          theme::Appearance::shared().reduceMotion(), Clock::shared()->now());
}

}  // namespace vantorel
