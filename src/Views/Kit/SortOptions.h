#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vantorel::kit {

// The sort orders of result lists: raw value, long and short name.
class SortOptions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList all READ all CONSTANT)

public:
    using QObject::QObject;
    static SortOptions* create(QQmlEngine*, QJSEngine*) { return new SortOptions; }

    // Raw values in menu order.
    QStringList all() const;
    // Localised names; an unknown raw value reads as "sizeDesc".
    Q_INVOKABLE QString displayName(const QString& rawValue) const;
    Q_INVOKABLE QString shortDisplayName(const QString& rawValue) const;
};

}  // namespace vantorel::kit
