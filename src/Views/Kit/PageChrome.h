#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vantorel::kit {

// The page chrome's geometry for QML (Theme/PageChrome.h): the insets of the
// section header and of the select-all row.
class PageChrome : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    static PageChrome* create(QQmlEngine*, QJSEngine*) { return new PageChrome; }

    // {top, leading, bottom, trailing} of the section header and of the
    // select-all row below it, which line up at 24 points from the edge.
    Q_INVOKABLE QVariantMap headerPadding() const;
    Q_INVOKABLE QVariantMap selectAllRowPadding() const;
};

}  // namespace vantorel::kit
