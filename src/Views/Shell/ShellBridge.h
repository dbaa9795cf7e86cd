#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "Views/Shell/ShellApplication.h"

class QQmlEngine;
class QJSEngine;

namespace vantorel::shell {

// The application object for the window (`Shell.app.commands`,
// `Shell.app.requestTermination()`): the one the process created.
class ShellBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Shell)
    QML_SINGLETON
    Q_PROPERTY(QObject* app READ app CONSTANT)

public:
    static ShellBridge* create(QQmlEngine*, QJSEngine*) { return new ShellBridge; }

    QObject* app() const {
        auto* application = ShellApplication::current();
        return application ? application->qmlObject() : nullptr;
    }
};

}  // namespace vantorel::shell
