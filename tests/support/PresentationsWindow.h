#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariant>

#include "support/QmlHarness.h"

namespace vantorel::fixtures {

// A window the size of the main one holding the sheets, overlays and alerts
// over `store`; its presentations item is named "presentations".
inline std::unique_ptr<QObject> createPresentationsWindow(QmlHarness& harness, QObject* store) {
    QQmlEngine::setObjectOwnership(store, QQmlEngine::CppOwnership);
    auto window = harness.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    visible: true
    width: 980
    height: 700
    color: AppColors.surfaceBase
    CleanupPresentations {
        objectName: "presentations"
        anchors.fill: parent
    }
})"));
    if (!window) return window;
    if (auto* presentations = window->findChild<QQuickItem*>(QStringLiteral("presentations")))
        presentations->setProperty("store", QVariant::fromValue(store));
    return window;
}

}  // namespace vantorel::fixtures
