#pragma once

#include <QElapsedTimer>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "Views/EverythingElse/EverythingElseGlass.h"

namespace vantorel::everythingElse {

// The glass's progress ring: a track, the arc of `RingMotion` redrawn at
// most 30 times a second (not at all under Reduce Motion, where it shows the
// reported fraction), and a tick once the walk is done.
class EverythingElseRing : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double fraction READ fraction WRITE setFraction NOTIFY figuresChanged)
    Q_PROPERTY(double ceiling READ ceiling WRITE setCeiling NOTIFY figuresChanged)
    Q_PROPERTY(bool tickDrawn READ tickDrawn NOTIFY figuresChanged)

public:
    explicit EverythingElseRing(QQuickItem* parent = nullptr);

    double fraction() const { return fraction_; }
    void setFraction(double fraction);
    double ceiling() const { return ceiling_; }
    void setCeiling(double ceiling);
    bool tickDrawn() const { return tickDrawn_; }
    // The arc as drawn now.
    double shownValue() const;
    const RingMotion& motion() const { return motion_; }
    // The arc has reached its goal: nothing is left to animate.
    bool isAtRest() const;
    bool isAnimating() const { return frames_.isActive(); }

    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }
    void paint(QPainter* painter) override;

signals:
    void figuresChanged();

private:
    void figuresDidChange();

    double fraction_ = 0;
    double ceiling_ = 0;
    bool started_ = false;
    bool tickDrawn_ = false;
    RingMotion motion_;
    QElapsedTimer elapsed_;
    std::function<double()> clock_;
    QTimer frames_;
};

}  // namespace vantorel::everythingElse
