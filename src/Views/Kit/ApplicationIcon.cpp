/*
 * Paints the application's icon centred in a QML item, with its aspect ratio kept and its corners
 * clipped.
 */
#include "Views/Kit/ApplicationIcon.h"

#include <QPainter>
#include <QPainterPath>

#include "Views/Kit/BrandIconService.h"

namespace vantorel::kit {

ApplicationIcon::ApplicationIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(30, 30);
    setAntialiasing(true);
}

void ApplicationIcon::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
    emit cornerRadiusChanged();
}

void ApplicationIcon::paint(QPainter* painter) {
    // Read once, at the first paint, and shared by all items; a window icon set later does not
    // show here.
    static const QImage icon = BrandIconService::runningApplicationIcon();
    const QSizeF fitted = QSizeF(icon.size()).scaled(size(), Qt::KeepAspectRatio);
    // A square icon in a 60 by 30 item becomes 30 by 30 at x 15.
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    QPainterPath clip;
    clip.addRoundedRect(target, cornerRadius_, cornerRadius_);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->drawImage(target, icon);
}

}  // namespace vantorel::kit
