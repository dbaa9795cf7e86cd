#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QPointF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vantorel::kit {

// The one switch every animation of the interface honours, and springs given
// as response and damping fraction turned into eased number animations
// (see SpringNumberAnimation.qml).
class Motion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reduced READ reduced NOTIFY reducedChanged)

public:
    explicit Motion(QObject* parent = nullptr);
    static Motion* create(QQmlEngine*, QJSEngine*) { return new Motion; }

    bool reduced() const;

    // Milliseconds until the spring settles.
    Q_INVOKABLE int springDuration(double response, double dampingFraction) const;
    // The spring's progress curve as an easing curve (`easing: ...`).
    Q_INVOKABLE QEasingCurve springEasing(double response, double dampingFraction) const;
    // Angle of the scan ring's arc at this moment, in degrees.
    Q_INVOKABLE double scanRingAngle(double seconds) const;

    // The checkmark's stroke in a w by h frame, trimmed to `progress` of its
    // length, as points for a polyline.
    Q_INVOKABLE QVariantList checkmarkPath(double width, double height, double progress) const;
    // The confetti burst's particles as [{id, kind ("dot"/"sparkle"), size,
    // opacity, endScale, delay}], in drawing order.
    Q_INVOKABLE QVariantList confettiParticles() const;
    // Centre of particle `index` in a burst of that size, at launch or landed.
    Q_INVOKABLE QPointF confettiCenter(int index, double width, double height, bool flown) const;

signals:
    void reducedChanged();
};

}  // namespace vantorel::kit
