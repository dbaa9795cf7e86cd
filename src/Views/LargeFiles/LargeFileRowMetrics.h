#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vantorel::LargeFiles {

// The fixed content height of a large-file row, from the headline and
// metadata fonts measured once; the duplicate cards size themselves from it.
class LargeFileRowMetrics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double contentHeight READ contentHeightValue CONSTANT)

public:
    using QObject::QObject;
    static LargeFileRowMetrics* create(QQmlEngine*, QJSEngine*) { return new LargeFileRowMetrics; }

    static double contentHeight();
    double contentHeightValue() const { return contentHeight(); }
};

}  // namespace vantorel::LargeFiles
