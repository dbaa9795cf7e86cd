#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace vantorel::LaunchIntro {

// The launch intro's painted green landscape: a sky gradient, four hills
// and 180 dots, the same on every launch. The blur of the intro is a
// crossfade from a copy blurred once per size to the sharp picture.
class LaunchIntroLandscape : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // 0 shows the blurred copy, 1 the sharp picture.
    Q_PROPERTY(double sharpness READ sharpness WRITE setSharpness NOTIFY sharpnessChanged)

public:
    static constexpr int hillCount = 4;
    static constexpr int hillSegments = 48;
    static constexpr int dotCount = 180;
    static constexpr double blurRadius = 12;

    struct Dot {
        QRectF rect;
        double opacity = 0;
    };

    explicit LaunchIntroLandscape(QQuickItem* parent = nullptr);

    double sharpness() const { return sharpness_; }
    void setSharpness(double sharpness);
    void paint(QPainter* painter) override;

    // The drawing rule, in a canvas of `size` (y downwards).
    static QColor skyTopLeft() { return QColor::fromRgbF(0.79f, 0.94f, 0.79f); }
    static QColor skyBottomRight() { return QColor::fromRgbF(0.28f, 0.54f, 0.44f); }
    static QPolygonF hillOutline(int hill, QSizeF size);
    static QColor hillTopColor(int hill);
    static QColor hillBottomColor() { return QColor::fromRgbF(0.04f, 0.16f, 0.11f); }
    static Dot dot(int index, QSizeF size);
    static QColor dotColor();
    static void paintLandscape(QPainter& painter, QSizeF size);
    // The picture blurred by about `radius` points.
    static QImage blurred(const QImage& sharp, double radius);

signals:
    void sharpnessChanged();

private:
    void renderIfNeeded(QSize pixels, qreal scale);

    double sharpness_ = 1;
    QSize renderedSize_;
    QImage sharp_;
    QImage blurred_;
};

}  // namespace vantorel::LaunchIntro
