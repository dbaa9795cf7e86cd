/*
 * Compiles QML text against one shared engine, then drives and inspects the resulting items by
 * running the event loop by hand. Created objects belong to the caller but depend on the engine,
 * so they must be destroyed before the harness. The static helpers need no harness: they walk a
 * visual tree, send clicks or save pictures, and report failures through the test framework.
 */
#include "support/QmlHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace vantorel::fixtures {

QmlHarness::QmlHarness() {
    engine_.addImportPath(QStringLiteral("qrc:/"));
}

std::unique_ptr<QObject> QmlHarness::create(const QString& qml, const QVariantMap& initialProperties) {
    QQmlComponent component(&engine_);
    // The URL is the base for relative paths in the text and the name shown in error messages; the
    // text itself comes from memory.
    component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/harness/Harness.qml")));
    if (component.isError()) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    std::unique_ptr<QObject> object(component.createWithInitialProperties(initialProperties));
    // Text that compiles can still fail here, for instance when a required property gets no
    // initial value.
    if (!object) ADD_FAILURE() << component.errorString().toStdString();
    return object;
}

std::unique_ptr<QObject> QmlHarness::createType(const QString& typeName, const QVariantMap& initialProperties) {
    return create(QStringLiteral("import QtQuick\nimport Vantorel\n%1 {}\n").arg(typeName), initialProperties);
}

void QmlHarness::process(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    // The body runs once even for 0 milliseconds, so events already queued get a pass.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (milliseconds > 0) QThread::msleep(1);
    } while (timer.elapsed() < milliseconds);
}

bool QmlHarness::processUntil(const std::function<bool()>& done, int limitMilliseconds) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so it is met without processing if it already
    // holds, and once more after the last slice.
    while (!done()) {
        if (timer.elapsed() >= limitMilliseconds) return false;
        process(5);
    }
    return true;
}

QQuickItem* QmlHarness::shownItem(QQuickItem* root, const QString& name) {
    // A hidden or fully transparent item hides its whole subtree, so the search stops here. Zero
    // width only rules out the item itself, as its children may still draw outside it.
    if (!root || !root->isVisible() || root->opacity() <= 0) return nullptr;
    if (root->objectName() == name && root->width() > 0) return root;
    for (auto* child : root->childItems())
        if (auto* found = shownItem(child, name)) return found;
    return nullptr;
}

QStringList QmlHarness::shownTexts(QQuickItem* root) {
    QStringList texts;
    if (!root || !root->isVisible() || root->opacity() <= 0) return texts;
    const auto add = [&](const QVariant& value) {
        // A property the item lacks gives an invalid value, and one of another type is no text;
        // both are skipped.
        if (value.typeId() == QMetaType::QString && !value.toString().trimmed().isEmpty()) texts << value.toString();
    };
    for (const char* property : {"text", "placeholderText", "title", "primaryLabel"}) add(root->property(property));
    // Attached objects are QObject children, not visual ones, and are told by class name since
    // their type is private to Qt.
    for (const QObject* attached : root->children())
        if (qstrcmp(attached->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            for (const char* property : {"name", "description"}) add(attached->property(property));
    for (auto* child : root->childItems()) texts += shownTexts(child);
    return texts;
}

void QmlHarness::click(QQuickWindow& window, QQuickItem& item) {
    // An item of 100 by 40 at (10, 20) in an unscaled scene is clicked at (60, 40). Whatever lies
    // on top there receives the click.
    QTest::mouseClick(&window, Qt::LeftButton, {}, item.mapToScene({item.width() / 2, item.height() / 2}).toPoint());
    process(20);
}

void QmlHarness::saveScreenshot(QQuickWindow& window, const QString& folder, const QString& name) {
    QDir target(folder);
    ASSERT_TRUE(target.mkpath(QStringLiteral(".")));
    const QImage image = window.grabWindow();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(target.filePath(name + QStringLiteral(".png"))));
}

}  // namespace vantorel::fixtures
