#include "InstalledAppIcon.h"

#include <QPainter>

#include "Views/Kit/BrandIconService.h"

namespace vantorel::Uninstaller {

InstalledAppIcon::InstalledAppIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(36, 36);
    setAntialiasing(true);
}

void InstalledAppIcon::setBundlePath(const QString& path) {
    if (bundlePath_ == path) return;
    bundlePath_ = path;
    icon_ = path.isEmpty() ? QImage() : kit::BrandIconService::shared().installedAppIcon(path.toStdString());
    update();
    emit bundlePathChanged();
}

void InstalledAppIcon::paint(QPainter* painter) {
    if (icon_.isNull()) return;
    const QSizeF fitted = QSizeF(icon_.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, icon_);
}

}  // namespace vantorel::Uninstaller
