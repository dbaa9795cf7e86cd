/*
 * Offers the symbol font's family and glyphs to QML as a singleton.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vantorel::kit {

// Symbol glyphs for QML; Symbol.qml draws them.
class Symbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    using QObject::QObject;
    // The object has no parent: the QML engine takes ownership of what a singleton's factory
    // returns.
    static Symbols* create(QQmlEngine*, QJSEngine*) { return new Symbols; }

    QString fontFamily() const;
    Q_INVOKABLE QString glyph(const QString& name) const;
};

}  // namespace vantorel::kit
