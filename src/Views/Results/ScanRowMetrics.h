#pragma once

#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vantorel::results {

// The line heights that keep every result row one height whether its
// explanation takes one line or two. Measured once per process from the
// headline and metadata styles; rows only read them.
class ScanRowMetrics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double headlineOneLineHeight READ headlineOneLineHeight CONSTANT)
    Q_PROPERTY(double subheadlineOneLineHeight READ subheadlineOneLineHeight CONSTANT)
    Q_PROPERTY(double subheadlineTwoLineHeight READ subheadlineTwoLineHeight CONSTANT)

public:
    using QObject::QObject;
    static ScanRowMetrics* create(QQmlEngine*, QJSEngine*) { return new ScanRowMetrics; }

    struct Heights {
        double headlineOneLine = 0;
        double subheadlineOneLine = 0;
        double subheadlineTwoLine = 0;
    };
    // From two fonts: each line is ascent + descent + leading, rounded up;
    // two lines add the explanation's 2-point line spacing before rounding.
    static Heights measure(const QFont& headline, const QFont& metadata);
    static const Heights& shared();

    double headlineOneLineHeight() const { return shared().headlineOneLine; }
    double subheadlineOneLineHeight() const { return shared().subheadlineOneLine; }
    double subheadlineTwoLineHeight() const { return shared().subheadlineTwoLine; }
};

}  // namespace vantorel::results
