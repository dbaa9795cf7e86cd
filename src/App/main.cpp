#include <QApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QUrl>

#include "App/Shell/AppWindowPresenter.h"
#include "App/Shell/KestroApp.h"
#ifdef VANTOREL_AUTOMATION
#include "App/Automation/AutomationServer.h"
#endif
#include "App/Shell/SingleInstance.h"
#include "Platform/UserDefaults.h"
#include "Utilities/AppSupportFolder.h"
#include "Utilities/State/DesktopBridge.h"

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

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brisklet"));
    QApplication::setOrganizationDomain(QStringLiteral("local.vantorel.app"));
    QApplication::setDesktopFileName(QStringLiteral("local.vantorel.app"));
    // Closing the last window quits only as the shell decides.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = QApplication::arguments();
    const QStringList entries = vantorel::SingleInstance::acceptedEntries(openedEntries(arguments));
    vantorel::SingleInstance instance(vantorel::SingleInstance::defaultSocketPath());
    if (instance.forwardToRunningInstance(entries)) return 0;
    instance.listen();

    vantorel::standardUserDefaults()->setArgumentDomain(
        vantorel::UserDefaults::parseArgumentDomain(argumentList(arguments)));
    vantorel::DesktopBridge::install();

    auto shell = vantorel::KestroApp::live();
    QObject::connect(&instance, &vantorel::SingleInstance::activated, shell.get(), &vantorel::KestroApp::activate);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, shell.get(), &vantorel::KestroApp::applicationWillTerminate);
    shell->applicationWillFinishLaunching(argumentList(arguments));

    QQmlApplicationEngine engine;
    // The module's QML lives under qrc:/Vantorel; files in its subfolders
    // find the module's other QML types only through this import path.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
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
    return app.exec();
}
