/*
 * Paints one square that holds either an image preview or a file-type icon. Setters that affect
 * which picture is needed lead to reload(), which drops the pending request and both held
 * pictures, then settles on nothing, a type icon, a cached thumbnail or a queued read. A queued
 * read answers through a callback that fills thumbnail_ and asks for a repaint; paint() draws
 * whatever is held by then. Nothing loads before componentComplete(), so the properties set while
 * QML builds the item cost one load.
 */
#include "LargeFileThumbnail.h"

#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

namespace vantorel::LargeFiles {

namespace {

LargeFileThumbnail::TypeIconLookup& largeFileTypeIconLookup() {
    static LargeFileThumbnail::TypeIconLookup lookup = &LargeFileThumbnail::themeTypeIcon;
    return lookup;
}

}  // namespace

void LargeFileThumbnail::setTypeIconLookup(TypeIconLookup lookup) {
    // An empty function puts the theme lookup back, so reload() can call the result unchecked.
    // Items already showing an icon keep it until their next reload.
    largeFileTypeIconLookup() = lookup ? std::move(lookup) : &LargeFileThumbnail::themeTypeIcon;
}

QImage LargeFileThumbnail::themeTypeIcon(const QString& path, int side) {
    // By name only: the type icon must not read the file.
    const auto type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    // The type's own icon name is tried before its generic one; a name the theme lacks falls
    // through, and a null image means neither was found.
    for (const auto& name : {type.iconName(), type.genericIconName()}) {
        if (name.isEmpty() || !QIcon::hasThemeIcon(name)) continue;
        const auto pixmap = QIcon::fromTheme(name).pixmap(side, side);
        if (!pixmap.isNull()) return pixmap.toImage();
    }
    return {};
}

LargeFileThumbnail::LargeFileThumbnail(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

LargeFileThumbnail::~LargeFileThumbnail() {
    cancelPending();
}

void LargeFileThumbnail::setPath(const QString& path) {
    // A binding that yields the same value again must not cancel a running read or blank the
    // picture.
    if (path_ == path) return;
    path_ = path;
    emit sourceChanged();
    reload();
}

void LargeFileThumbnail::setCacheKey(const QString& key) {
    if (cacheKey_ == key) return;
    cacheKey_ = key;
    emit sourceChanged();
    reload();
}

void LargeFileThumbnail::setIsImage(bool isImage) {
    if (isImage_ == isImage) return;
    isImage_ = isImage;
    emit sourceChanged();
    reload();
}

void LargeFileThumbnail::setPointSize(double size) {
    if (pointSize_ == size) return;
    pointSize_ = size;
    emit sourceChanged();
    reload();
}

void LargeFileThumbnail::setCornerRadius(double radius) {
    if (cornerRadius_ == radius) return;
    cornerRadius_ = radius;
    emit sourceChanged();
    // The radius only shapes the clip and the outline, so the held picture stays and a repaint is
    // enough.
    update();
}

void LargeFileThumbnail::componentComplete() {
    QQuickPaintedItem::componentComplete();
    complete_ = true;
    reload();
}

void LargeFileThumbnail::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    // Outside a window reload() had to assume a scale, so an item still without a thumbnail asks
    // again with the window's own ratio.
    if (change == ItemSceneChange && value.window && thumbnail_.isNull()) reload();
}

void LargeFileThumbnail::cancelPending() {
    if (ticket_ && service_) service_->cancel(*ticket_);
    ticket_.reset();
}

void LargeFileThumbnail::reload() {
    if (!complete_) return;
    // Cancelling comes first, so that a read for the former path or key cannot deliver into the
    // new state.
    cancelPending();
    thumbnail_ = {};
    typeIcon_ = {};
    fadesIn_ = true;
    if (path_.isEmpty()) {
        emit imageChanged();
        update();
        return;
    }
    const double scale =
        window() && window()->effectiveDevicePixelRatio() > 0 ? window()->effectiveDevicePixelRatio() : 2;
    if (!isImage_) {
        typeIcon_ = largeFileTypeIconLookup()(path_, LargeFileThumbnailService::pixelSide(pointSize_, scale));
        emit imageChanged();
        update();
        return;
    }
    if (!service_) service_ = &LargeFileThumbnailService::shared();
    // Asking the cache here, before queuing, lets fadesIn_ turn false before imageChanged is
    // emitted.
    if (auto hit = service_->cachedThumbnail(cacheKey_)) {
        thumbnail_ = *hit;
        fadesIn_ = false;
        emit imageChanged();
        update();
        return;
    }
    emit imageChanged();
    update();
    ticket_ = service_->thumbnail(path_.toStdString(), cacheKey_, pointSize_, scale, this, [this](const QImage& image) {
        ticket_.reset();
        if (image.isNull()) return;
        thumbnail_ = image;
        emit imageChanged();
        update();
    });
}

void LargeFileThumbnail::paint(QPainter* painter) {
    const QRectF bounds(0, 0, width(), height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::Antialiasing);
    if (!thumbnail_.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(bounds, cornerRadius_, cornerRadius_);
        painter->save();
        painter->setClipPath(clip);
        // Fill the square, keep the aspect ratio, cut what overflows.
        const QSizeF source = thumbnail_.size();
        // The larger factor covers the square: a 56 × 112 image in a 28 × 28 square gives 0.5 and
        // 0.25, is drawn at 28 × 56 and starts at y = -14.
        const double factor = std::max(bounds.width() / source.width(), bounds.height() / source.height());
        const QSizeF drawn = source * factor;
        painter->drawImage(QRectF((bounds.width() - drawn.width()) / 2, (bounds.height() - drawn.height()) / 2,
                                  drawn.width(), drawn.height()),
                           thumbnail_);
        painter->restore();
        painter->setPen(QPen(borderColor_, 0.5));
        // The inset of 0.25 is half the pen's width, which keeps the whole stroke inside the item.
        painter->drawRoundedRect(bounds.adjusted(0.25, 0.25, -0.25, -0.25), cornerRadius_, cornerRadius_);
        return;
    }
    if (!typeIcon_.isNull()) painter->drawImage(bounds, typeIcon_);
}

}  // namespace vantorel::LargeFiles
