#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vantorel::kit {

// User texts for QML, through the application's one localisation entry
// point. Keys are the English texts; "%@" stands for a name.
class Strings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    static Strings* create(QQmlEngine*, QJSEngine*) { return new Strings; }

    Q_INVOKABLE QString localized(const QString& key) const;
    // The localised text of `key` with its "%@" filled by `name`.
    Q_INVOKABLE QString localizedWith(const QString& key, const QString& name) const;
    // A menu entry's title as the menu shows it: every "&" doubled, since
    // a desktop menu takes a single one as the mark of a keyboard mnemonic.
    Q_INVOKABLE QString menuEntry(const QString& text) const { return menuEntryText(text); }
    static QString menuEntryText(QString text) { return text.replace(QLatin1Char('&'), QLatin1String("&&")); }
};

}  // namespace vantorel::kit
