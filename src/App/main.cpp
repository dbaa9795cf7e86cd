#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QUrl>

#include "Utilities/State/DesktopBridge.h"

Q_IMPORT_QML_PLUGIN(VantorelPlugin)

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Brisklet"));
    QGuiApplication::setOrganizationDomain(QStringLiteral("local.vantorel.app"));

    vantorel::DesktopBridge::install();

    QQmlApplicationEngine engine;
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Vantorel/Main.qml")));
    return app.exec();
}
