#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QPointF>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vantorel::kit {

// The QML face of motion: the one switch every animation of the interface
// honours, and the curves of Theme/MotionCurves.h for the views; springs
// given as response and damping fraction become eased number animations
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

    // The sweeping broom's pose now: {swing, broomAngle, broomX, glintOpacity,
    // glintX}; still in its resting pose while motion is reduced.
    Q_INVOKABLE QVariantMap sweepingPose(double seconds) const;
    // Scale of the broom's 64 by 34 canvas in a w by h area.
    Q_INVOKABLE double sweepingScale(double width, double height) const;
    Q_INVOKABLE double shimmerBandOffset(double phase, double width) const;
    Q_INVOKABLE double textShimmerBandOffset(double seconds, double bandWidth, double contentWidth) const;
    // {blurRadius, opacity, yOffset, scale} of a result row arriving (false)
    // and settled (true).
    Q_INVOKABLE QVariantMap rowAppearance(bool settled) const;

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
