#pragma once

#include <QColor>
#include <QObject>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QString>

#include <gtest/gtest.h>

#include "Theme/Appearance.h"
#include "support/QmlHarness.h"

#include <ostream>

inline void PrintTo(const QColor& color, std::ostream* out) {
    *out << color.name(QColor::HexArgb).toStdString();
}

namespace vantorel::fixtures {

// Switches the process's appearance and reduce-motion setting for one test
// and puts them back afterwards.
class AppearanceOverride {
public:
    AppearanceOverride(const QString& mode, bool reduceMotion = false)
        : savedMode_(theme::Appearance::shared().mode()),
          savedReduceMotion_(theme::Appearance::shared().reduceMotionSetting()) {
        // Motion first, so a still test sees the new colours at once.
        theme::Appearance::shared().setReduceMotionSetting(reduceMotion);
        theme::Appearance::shared().setMode(mode);
    }
    ~AppearanceOverride() {
        theme::Appearance::shared().setMode(savedMode_);
        theme::Appearance::shared().setReduceMotionSetting(savedReduceMotion_);
    }
    AppearanceOverride(const AppearanceOverride&) = delete;
    AppearanceOverride& operator=(const AppearanceOverride&) = delete;

private:
    QString savedMode_;
    bool savedReduceMotion_;
};

// A QML test with its own engine.
class KitTest : public ::testing::Test {
protected:
    QmlHarness harness;
};

// The first object below `root` with that objectName.
inline QObject* child(QObject* root, const char* objectName) {
    return root ? root->findChild<QObject*>(QString::fromLatin1(objectName)) : nullptr;
}

// An attached property of a QML object ("Accessible.name"), read through
// the object's own imports.
inline QVariant attached(QObject* object, const char* name) {
    return QQmlProperty(object, QString::fromLatin1(name), qmlContext(object)).read();
}

}  // namespace vantorel::fixtures
