#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QJsonObject>
#include <QMessageBox>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

#include "App/Launch/LaunchRequest.h"
#include "App/Shell/AppWindowPresenter.h"
#include "App/Shell/EntryPointsWiring.h"
#include "App/Shell/KestroApp.h"
#include "App/Shell/QuitSignals.h"
#ifdef VANTOREL_AUTOMATION
#include "App/Automation/AutomationServer.h"
#include "App/Automation/MainThreadWatchdog.h"
#endif
#include "App/Shell/SingleInstance.h"
#include "Platform/BackgroundFileWriter.h"
#include "Platform/UserDefaults.h"
#include "Services/Apps/AppUninstallScanner.h"
#include "Services/EntryPoints/State/IntentCommand.h"
#include "Services/HelperClient/HelperRelay.h"
#include "Services/ShellServices/ShellServices.h"
#include "Services/Store/AppEnvironment.h"
#include "Utilities/AppSupportFolder.h"
#include "Utilities/HeapReserve.h"
#include "Utilities/State/DesktopBridge.h"
#include "Views/Kit/BrandIconService.h"
#include "Views/Overview/OverviewViewModel.h"
#include "Views/Settings/SettingsGuideWindowPanel.h"
#include "Views/Window/ContentViewModel.h"

Q_IMPORT_QML_PLUGIN(VantorelPlugin)

namespace {

std::vector<std::string> argumentList(const QStringList& arguments) {
    std::vector<std::string> list;
    for (const auto& argument : arguments) list.push_back(argument.toStdString());
    return list;
}

// What the application was opened with: URLs and files, paths made absolute
// so a running instance reads them as this start meant them. Flags and the
// user-default pairs ("-key value") are not among them.
QStringList openedEntries(const QStringList& arguments) {
    QStringList entries;
    for (int index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments[index];
        if (argument.startsWith(QLatin1String("--"))) continue;
        if (argument.startsWith(QLatin1Char('-'))) {
            ++index;
            continue;
        }
        const bool isURL = argument.contains(QLatin1String(":")) && !argument.startsWith(QLatin1Char('/'));
        entries << (isURL ? argument : QDir::current().absoluteFilePath(argument));
    }
    return entries;
}

std::vector<std::string> intentNames() {
    std::vector<std::string> names;
    for (const auto& shortcut : vantorel::KestroAppShortcuts::appShortcuts()) names.emplace_back(shortcut.intent);
    return names;
}

// Paths as this start means them: absolute against its own folder.
QStringList absolutePaths(const std::vector<std::string>& paths) {
    QStringList absolute;
    for (const auto& path : paths)
        absolute << QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromStdString(path)));
    return absolute;
}

// Names the app of "--app" as the desktop's app chooser would; the list is
// built once for this start and needs no icons.
std::optional<vantorel::IntentInvocation> resolvedInvocation(const vantorel::LaunchRequest::Intent& intent) {
    vantorel::IntentInvocation invocation{intent.name, std::nullopt, std::nullopt};
    if (!intent.app) return invocation;
    vantorel::InstalledAppIndex index(
        {[] { return vantorel::AppUninstallScanner::discoverInstalledApps(vantorel::AppFolders::Places::live()); },
         {}});
    vantorel::InstalledAppQuery query(index);
    const auto choice = vantorel::IntentCommand::resolveApp(*intent.app, query, QDir::currentPath().toStdString());
    if (!choice.app) {
        // App names come from bundles anyone may have placed.
        std::fprintf(stderr, "%s\n", vantorel::IntentCommand::printableAnswer(choice.refusal.answer).c_str());
        return std::nullopt;
    }
    invocation.appID = choice.app->id;
    invocation.appName = choice.app->name;
    return invocation;
}

// Prints an action's answer: the dialog text, its figure in bold on a
// terminal. The text may come from another process, so it reaches the
// terminal without control characters of its own. Answers the exit status.
int printReply(const vantorel::IntentReply& reply) {
    if (reply.exitStatus != 0) {
        std::fprintf(stderr, "%s\n", vantorel::IntentCommand::printableAnswer(reply.answer).c_str());
        return reply.exitStatus;
    }
    if (reply.answer.text.empty()) return 0;
    const std::string text = ::isatty(STDOUT_FILENO)
                                 ? vantorel::IntentCommand::printableAnswer(reply.answer, "\033[1m", "\033[0m")
                                 : vantorel::IntentCommand::printableAnswer(reply.answer);
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
    return 0;
}

// The exit status of a start that handed its request to a running
// instance; none when no instance runs and this start becomes it.
std::optional<int> forwardedStatus(vantorel::SingleInstance::Delivery delivery) {
    using Delivery = vantorel::SingleInstance::Delivery;
    if (delivery == Delivery::delivered) return 0;
    if (delivery == Delivery::noInstance) return std::nullopt;
    std::fprintf(stderr, "Brisklet is already running but did not take the request. Try again.\n");
    return 69;  // EX_UNAVAILABLE
}

// Without its socket this copy could not be found by the next start, which
// would then run beside it as a second copy: it says so and ends instead.
int cannotStaySingle(const QString& reason) {
    const QString text = QStringLiteral("Brisklet could not make sure only one copy runs: %1").arg(reason);
    std::fprintf(stderr, "%s\n", qPrintable(text));
    // On a platform without a screen nobody could answer a dialog.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        QMessageBox::critical(nullptr, QStringLiteral("Brisklet"), text);
    return 69;  // EX_UNAVAILABLE
}

QCoro::Task<> runAndPrint(vantorel::IntentInvocation invocation) {
    printReply(co_await vantorel::runLiveIntent(std::move(invocation)));
}

}  // namespace

int main(int argc, char* argv[]) {
    // Started as the relay to the root helper, this program ends here:
    // nothing of the window (QML, graphics, their compilers) ever loads in
    // the process that speaks to the helper.
    if (const auto status = vantorel::HelperRelay::runIfAsked(argc, argv)) return *status;
    vantorel::HeapReserve::configureProcess();
#ifdef VANTOREL_AUTOMATION
    // Test builds watch the main thread for handlers that wait.
    vantorel::WatchedApplication app(argc, argv);
#else
    QApplication app(argc, argv);
#endif
    QApplication::setApplicationName(QStringLiteral("Brisklet"));
    QApplication::setOrganizationDomain(QStringLiteral("local.vantorel.app"));
    QApplication::setDesktopFileName(QStringLiteral("local.vantorel.app"));
    // Drawn, not read from the installed file: the window needs no image
    // plug-in for it.
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(vantorel::kit::BrandIconService::applicationIcon(256))));
    // Closing the last window quits only as the shell decides.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList allArguments = QApplication::arguments();
    const auto parsed = vantorel::LaunchRequest::parse(argumentList(allArguments), intentNames());
    if (const auto* malformed = std::get_if<vantorel::LaunchRequest::Malformed>(&parsed.request)) {
        std::fputs(vantorel::LaunchRequest::usage(malformed->problem, intentNames()).c_str(), stderr);
        return vantorel::IntentCommand::usageStatus;
    }
    // The request's own arguments are neither files to open nor defaults.
    const QStringList arguments = allArguments.mid(0, static_cast<qsizetype>(parsed.launchArgumentCount));

    vantorel::SingleInstance instance(vantorel::SingleInstance::defaultSocketPath());
    QStringList entries;
    std::optional<vantorel::IntentInvocation> intent;
    std::optional<QStringList> uninstall;
    if (const auto* asked = std::get_if<vantorel::LaunchRequest::Intent>(&parsed.request)) {
        intent = resolvedInvocation(*asked);
        if (!intent) return vantorel::IntentCommand::usageStatus;
        if (const auto reply = instance.forwardIntent(*intent)) return printReply(*reply);
    } else if (const auto* apps = std::get_if<vantorel::LaunchRequest::Uninstall>(&parsed.request)) {
        uninstall = vantorel::SingleInstance::acceptedEntries(absolutePaths(apps->paths));
        if (const auto status = forwardedStatus(instance.forwardUninstall(*uninstall))) return *status;
    } else {
        entries = vantorel::SingleInstance::acceptedEntries(openedEntries(arguments));
        if (const auto status = forwardedStatus(instance.forwardToRunningInstance(entries))) return *status;
    }
    if (!instance.listen()) return cannotStaySingle(instance.listenError());
    // Asked to end by a signal, it ends as a quit does; so settings and
    // records are written off the main thread, and still land.
    vantorel::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &vantorel::QuitSignals::quitRequested, &app, [] { QCoreApplication::quit(); });
    vantorel::BackgroundFileWriter::enableForThisProcess();

    vantorel::standardUserDefaults()->setArgumentDomain(
        vantorel::UserDefaults::parseArgumentDomain(argumentList(arguments)));
    vantorel::DesktopBridge::install();

    auto shell = vantorel::KestroApp::live();
    // The overview's footnote names the next scheduled clean.
    vantorel::overview::OverviewViewModel::setSharedDueDate(
        [registrar = vantorel::AppEnvironment::shellServices().scheduledCleaning](vantorel::Date referenceDate) {
            return registrar->nextScheduledDueDate(referenceDate);
        });
    QObject::connect(&instance, &vantorel::SingleInstance::activated, shell.get(), &vantorel::KestroApp::activate);
    QObject::connect(&instance, &vantorel::SingleInstance::uninstallRequested, shell.get(),
                     &vantorel::KestroApp::requestUninstall);
    instance.setIntentHandler([](vantorel::IntentInvocation invocation, auto reply) {
        [](vantorel::IntentInvocation invocation,
           std::function<void(const vantorel::IntentReply&)> reply) -> QCoro::Task<> {
            reply(co_await vantorel::runLiveIntent(std::move(invocation)));
        }(std::move(invocation), std::move(reply));
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, shell.get(), &vantorel::KestroApp::applicationWillTerminate);
#ifdef VANTOREL_AUTOMATION
    QObject::connect(shell.get(), &vantorel::KestroApp::willTerminate, &app,
                     [&app] { app.watchdog().applicationQuits(); });
#endif
    shell->applicationWillFinishLaunching(argumentList(arguments));

#ifdef VANTOREL_AUTOMATION
    if (auto database = vantorel::AutomationServer::clamavDatabaseFromEnvironment())
        vantorel::window::ContentViewModel::setScannerDatabase(std::filesystem::path(*database));
#endif
    QQmlApplicationEngine engine;
    // The module's QML lives under qrc:/Vantorel; files in its subfolders
    // find the module's other QML types only through this import path.
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The guide panel draws with this engine: in place before anything asks
    // for the shared panel, and gone before the engine.
    vantorel::SettingsGuidePanel::setShared(std::make_shared<vantorel::settings::SettingsGuideWindowPanel>(engine));
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { vantorel::SettingsGuidePanel::setShared(nullptr); });
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    // The tray and its panel live once per process, whatever becomes of the
    // main window, which is loaded again when none exists.
    engine.load(QUrl(QStringLiteral("qrc:/Vantorel/MenuBar/MenuBarExtra.qml")));
    engine.load(QUrl(QStringLiteral("qrc:/Vantorel/Main.qml")));
    // A main window closed for good is built again when something must show it.
    vantorel::AppWindowPresenter::registerOpenWindowAction(
        [&engine](const QString&) { engine.load(QUrl(QStringLiteral("qrc:/Vantorel/Main.qml"))); });

    shell->applicationDidFinishLaunching(argumentList(arguments));
#ifdef VANTOREL_AUTOMATION
    vantorel::AutomationServer automation;
    automation.startFromEnvironment();
#endif
    if (!entries.isEmpty()) shell->open(entries);
    if (uninstall) shell->requestUninstall(*uninstall);
    if (intent) runAndPrint(std::move(*intent));
#ifdef VANTOREL_AUTOMATION
    const int status = app.exec();
    // A run that ends by itself cannot be asked over the socket: the waits
    // its main thread made are written out for the test that watched it.
    for (const auto& stall : app.watchdog().stalls())
        std::fprintf(stderr, "STALL main thread waited %lld ms handling %s\n",
                     static_cast<long long>(stall.waited.count()), stall.during.c_str());
    return status;
#else
    return app.exec();
#endif
}
