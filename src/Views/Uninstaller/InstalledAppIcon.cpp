#include "InstalledAppIcon.h"

#include <QIcon>
#include <QMimeDatabase>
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
    loadIcon();
    emit bundlePathChanged();
}

void InstalledAppIcon::setShowsGenericIcon(bool shows) {
    if (showsGenericIcon_ == shows) return;
    showsGenericIcon_ = shows;
    loadIcon();
    emit bundlePathChanged();
}

void InstalledAppIcon::loadIcon() {
    if (!bundlePath_.isEmpty()) {
        icon_ = kit::BrandIconService::shared().installedAppIcon(bundlePath_.toStdString());
    } else if (showsGenericIcon_) {
        const auto type = QMimeDatabase().mimeTypeForName(QStringLiteral("application/x-executable"));
        auto icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
        if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
        icon_ = icon.isNull() ? QImage() : icon.pixmap(128, 128).toImage();
    } else {
        icon_ = QImage();
    }
    update();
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
