/*
 * Paints a landscape into an image, derives a blurred copy, and blends the two according to the
 * sharpness. paint() works out the size in device pixels and renderIfNeeded() rebuilds both images
 * when that size changes, so a running sharpness animation costs only image draws. The shapes come
 * from static functions of an index and a canvas size, with no random source, so equal sizes give
 * equal pictures.
 */
#include "Views/LaunchIntro/LaunchIntroLandscape.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>

namespace vantorel::LaunchIntro {

LaunchIntroLandscape::LaunchIntroLandscape(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // The item may call itself opaque because the sky gradient covers the whole canvas.
    setOpaquePainting(true);
}

void LaunchIntroLandscape::setSharpness(double sharpness) {
    // Clamping comes before the comparison, so setting 1.7 on a fully sharp item counts as no
    // change and causes no repaint.
    sharpness = std::clamp(sharpness, 0.0, 1.0);
    if (sharpness_ == sharpness) return;
    sharpness_ = sharpness;
    emit sharpnessChanged();
    update();
}

QPolygonF LaunchIntroLandscape::hillOutline(int hill, QSizeF size) {
    const double width = size.width();
    const double height = size.height();
    const double base = height * (0.43 + 0.13 * hill);
    QPolygonF outline;
    outline << QPointF(0, height);
    for (int k = 0; k <= hillSegments; ++k) {
        const double t = static_cast<double>(k) / hillSegments;
        const double y =
            base + height * (0.065 * std::sin(1.8 * hill + 8 * t) - 0.055 * std::abs(std::sin(14 * t + hill)));
        outline << QPointF(width * t, y);
    }
    outline << QPointF(width, height);
    return outline;
}

QColor LaunchIntroLandscape::hillTopColor(int hill) {
    return QColor::fromRgbF(static_cast<float>(0.12 + 0.025 * hill), static_cast<float>(0.31 + 0.035 * hill), 0.22f);
}

// Multiplying and taking remainders scatters the dots without a random generator. Index 9 has step
// 4: x is 1233 % 997 = 236, or 236/997 of the width, y is 603 % 389 = 214, or 0.814 of the height,
// and the dot measures 10 by 5 at opacity 0.36. Dots lie below 0.6 of the height, and their size
// does not grow with the canvas.
LaunchIntroLandscape::Dot LaunchIntroLandscape::dot(int index, QSizeF size) {
    const int step = index % 5;
    const double x = size.width() * ((137 * index) % 997) / 997.0;
    const double y = size.height() * (((67 * index) % 389) / 1000.0 + 0.6);
    return {QRectF(x, y, 2 * step + 2, step + 1), 0.16 + 0.05 * step};
}

QColor LaunchIntroLandscape::dotColor() {
    // The desktop has no named mint: a fixed one of the palette.
    return QColor::fromRgbF(0.0f, 0.78f, 0.75f);
}

void LaunchIntroLandscape::paintLandscape(QPainter& painter, QSizeF size) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    QLinearGradient sky(QPointF(0, 0), QPointF(size.width(), size.height()));
    sky.setColorAt(0, skyTopLeft());
    sky.setColorAt(1, skyBottomRight());
    painter.fillRect(QRectF(QPointF(0, 0), size), sky);
    // Later hills have lower bases and are painted over the earlier ones, which makes them look
    // nearer.
    for (int hill = 0; hill < hillCount; ++hill) {
        // This must match the base in hillOutline(), so that the gradient starts at the level
        // around which the crest swings.
        const double base = size.height() * (0.43 + 0.13 * hill);
        QLinearGradient fill(QPointF(0, base), QPointF(0, size.height()));
        fill.setColorAt(0, hillTopColor(hill));
        fill.setColorAt(1, hillBottomColor());
        painter.setBrush(fill);
        painter.drawPolygon(hillOutline(hill, size), Qt::WindingFill);
    }
    for (int index = 0; index < dotCount; ++index) {
        const auto shape = dot(index, size);
        QColor color = dotColor();
        color.setAlphaF(static_cast<float>(shape.opacity));
        painter.setBrush(color);
        painter.drawEllipse(shape.rect);
    }
    painter.restore();
}

QImage LaunchIntroLandscape::blurred(const QImage& sharp, double radius) {
    if (sharp.isNull() || radius <= 0) return sharp;
    // Shrinking and growing back with smooth filtering twice is close
    // enough to a Gaussian of this radius, and cheap.
    const double factor = std::max(2.0, radius / 1.5);
    // Radius 12 gives factor 8, so an 800 pixel wide picture goes to 100, then 51, back to 100 and
    // up to 800. The lower bound of 1 keeps tiny pictures from scaling to nothing.
    const QSize small(std::max(1, static_cast<int>(sharp.width() / factor)),
                      std::max(1, static_cast<int>(sharp.height() / factor)));
    QImage image = sharp.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = image.scaled(small / 2 + QSize(1, 1), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image.scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void LaunchIntroLandscape::renderIfNeeded(QSize pixels, qreal scale) {
    if (pixels == renderedSize_ && !sharp_.isNull()) return;
    renderedSize_ = pixels;
    sharp_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that drawing uses logical units: 800 pixels at scale 2 are
    // a canvas 400 wide.
    sharp_.setDevicePixelRatio(scale);
    QPainter painter(&sharp_);
    paintLandscape(painter, QSizeF(pixels) / scale);
    painter.end();
    // The radius is in points while blurred() counts pixels, hence the factor.
    blurred_ = blurred(sharp_, blurRadius * scale);
    blurred_.setDevicePixelRatio(scale);
}

void LaunchIntroLandscape::paint(QPainter* painter) {
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rounding up covers a fractional edge, and at least one pixel keeps the image valid while the
    // item has no size yet.
    const QSize pixels(std::max(1, static_cast<int>(std::ceil(width() * scale))),
                       std::max(1, static_cast<int>(std::ceil(height() * scale))));
    renderIfNeeded(pixels, scale);
    const QRectF target(0, 0, width(), height());
    // The blurred copy is drawn at full opacity and the sharp one over it, so the blend stays
    // opaque. At exactly 0 or 1 a single image is drawn.
    if (sharpness_ < 1) painter->drawImage(target, blurred_);
    if (sharpness_ > 0) {
        painter->setOpacity(sharpness_);
        painter->drawImage(target, sharp_);
        painter->setOpacity(1);
    }
}

}  // namespace vantorel::LaunchIntro
