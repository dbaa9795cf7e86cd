#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vantorel::results {

// The safety filters of the result lists for the views: raw values in chip
// order and each filter's name, tooltip, symbol, tier and shortcut digit.
class SafetyFilterOptions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList all READ all CONSTANT)

public:
    using QObject::QObject;
    static SafetyFilterOptions* create(QQmlEngine*, QJSEngine*) { return new SafetyFilterOptions; }

    QStringList all() const;
    // An unknown raw value reads as "all".
    Q_INVOKABLE QString displayName(const QString& rawValue) const;
    Q_INVOKABLE QString tooltipHint(const QString& rawValue) const;
    Q_INVOKABLE QString chipSymbolName(const QString& rawValue, bool isSelected) const;
    // A value of the kit's FilterChipTier.
    Q_INVOKABLE int chipTier(const QString& rawValue) const;
    Q_INVOKABLE QString shortcutDigit(const QString& rawValue) const;
};

}  // namespace vantorel::results
