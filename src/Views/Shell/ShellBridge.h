#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "App/Shell/KestroApp.h"

class QQmlEngine;
class QJSEngine;

namespace vantorel::shell {

// The application object for the window (`Shell.app.commands`,
// `Shell.app.requestTermination()`): the one the process created.
class ShellBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Shell)
    QML_SINGLETON
    Q_PROPERTY(vantorel::KestroApp* app READ app CONSTANT)

public:
    static ShellBridge* create(QQmlEngine*, QJSEngine*) { return new ShellBridge; }

    vantorel::KestroApp* app() const { return vantorel::KestroApp::current(); }
};

}  // namespace vantorel::shell
