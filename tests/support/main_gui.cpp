#include <QApplication>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "support/LeakSuppressions.h"
#include "support/Sandbox.h"

Q_IMPORT_QML_PLUGIN(VantorelPlugin)

// QML tests: components load headless, drawn by the software backend.
int main(int argc, char** argv) {
    vantorel::fixtures::enterTestSandbox();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // A widget application, as the application itself runs: its tray and
    // alerts need one, and Qt Test's input helpers take the application as
    // one once the widget library is linked.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
