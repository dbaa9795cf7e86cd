#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include "Views/Kit/OnScreen.h"

namespace vantorel::protection {

// The protection page's background: the surface colour, a pink wash in the
// light appearance and a small pink crawler wandering over the lower right,
// redrawn at most 24 times a second and still under reduce motion. Takes
// no input.
class ProtectionBackgroundItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(ProtectionBackground)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool isDark READ isDark WRITE setIsDark NOTIFY isDarkChanged)
    Q_PROPERTY(QColor surface READ surface WRITE setSurface NOTIFY surfaceChanged)
    Q_PROPERTY(QColor pink READ pink WRITE setPink NOTIFY pinkChanged)
    Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)
    // The longest wait between redraws while it moves, in milliseconds.
    Q_PROPERTY(int frameInterval READ frameInterval CONSTANT)
    // Redraws so far, for the window's checks.
    Q_PROPERTY(int paintCount READ paintCount NOTIFY painted)

public:
    explicit ProtectionBackgroundItem(QQuickItem* parent = nullptr);

    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);
    bool isDark() const { return isDark_; }
    void setIsDark(bool dark);
    QColor surface() const { return surface_; }
    void setSurface(const QColor& color);
    QColor pink() const { return pink_; }
    void setPink(const QColor& color);
    bool animating() const { return frames_.isActive(); }
    int frameInterval() const;
    int paintCount() const { return paintCount_; }

    void paint(QPainter* painter) override;

signals:
    void reduceMotionChanged();
    void isDarkChanged();
    void surfaceChanged();
    void pinkChanged();
    void animatingChanged();
    void painted();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void updateAnimation();

    bool reduceMotion_ = false;
    bool isDark_ = false;
    QColor surface_;
    QColor pink_;
    QTimer frames_;
    kit::WindowVisibilityFollower windowVisibility_;
    QElapsedTimer clock_;
    int paintCount_ = 0;
};

}  // namespace vantorel::protection
