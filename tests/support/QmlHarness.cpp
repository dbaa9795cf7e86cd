#include "support/QmlHarness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QThread>
#include <gtest/gtest.h>

namespace vantorel::fixtures {

QmlHarness::QmlHarness() {
    engine_.addImportPath(QStringLiteral("qrc:/"));
}

std::unique_ptr<QObject> QmlHarness::create(const QString& qml, const QVariantMap& initialProperties) {
    QQmlComponent component(&engine_);
    component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/harness/Harness.qml")));
    if (component.isError()) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    std::unique_ptr<QObject> object(component.createWithInitialProperties(initialProperties));
    if (!object) ADD_FAILURE() << component.errorString().toStdString();
    return object;
}

std::unique_ptr<QObject> QmlHarness::createType(const QString& typeName, const QVariantMap& initialProperties) {
    return create(QStringLiteral("import QtQuick\nimport Vantorel\n%1 {}\n").arg(typeName), initialProperties);
}

void QmlHarness::process(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (milliseconds > 0) QThread::msleep(1);
    } while (timer.elapsed() < milliseconds);
}

}  // namespace vantorel::fixtures
