/*
 * Draws one app's icon into a QML item, with an optional blurred shadow, extra scale and rounded
 * clip. A change of path or generic flag runs loadIcon() at once, which picks a source and keeps
 * the picture in `icon_`; paint() then only fits and draws it. The shadow is a second kept image,
 * made inside paint() because its size depends on the item and on the window's pixel ratio.
 * loadIcon() and setCastsShadow() drop it, so a later paint makes it anew.
 */
#include "InstalledAppIcon.h"

#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/PlatformRoots.h"
#include "Services/Apps/LinuxApps.h"
#include "Views/Kit/BrandIconService.h"

namespace vantorel::Uninstaller {

namespace {

// The shadow's look: black at 35 %, blurred over 3 points, 1.5 points down.
constexpr double appIconShadowOpacity = 0.35;
constexpr double appIconShadowRadius = 3;
constexpr double appIconShadowDrop = 1.5;

// One pass of a Gaussian blur along rows (`stride` 1) or columns.
void appIconBlurPass(std::vector<float>& values, int width, int height, bool alongRows,
                     const std::vector<float>& kernel) {
    // The kernel has odd length 2 * radius + 1 with its centre weight at index `radius`: seven
    // weights give radius 3.
    const int radius = static_cast<int>(kernel.size() / 2);
    // Written to a second buffer, since each sum needs the unblurred values of its neighbours.
    std::vector<float> out(values.size(), 0.0f);
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    for (int line = 0; line < lines; ++line)
        for (int at = 0; at < length; ++at) {
            float sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int from = at + k;
                // Places past the edge count as transparent; the remaining weights are not scaled
                // up to make good for them.
                if (from < 0 || from >= length) continue;
                const int index = alongRows ? line * width + from : from * width + line;
                sum += values[static_cast<std::size_t>(index)] * kernel[static_cast<std::size_t>(k + radius)];
            }
            out[static_cast<std::size_t>(alongRows ? line * width + at : at * width + line)] = sum;
        }
    values.swap(out);
}

// A Linux app's icon: its own file, else the name looked up in the icon
// theme; none when neither has it.
QImage linuxAppIcon(const QString& icon) {
    constexpr int iconPixels = 128;
    // A file that was found is final: if it cannot be read, the null image is returned and the
    // theme is not asked.
    if (const auto file = LinuxApps::iconFile(icon.toStdString(), PlatformRoots::current())) {
        QImageReader reader(QString::fromStdString(file->string()));
        // Must be set before read(). An SVG is rendered at 128 pixels; other formats keep their
        // stored size.
        if (reader.format() == "svg") reader.setScaledSize(QSize(iconPixels, iconPixels));
        return reader.read();
    }
    const auto themed = QIcon::fromTheme(icon);
    return themed.isNull() ? QImage() : themed.pixmap(iconPixels, iconPixels).toImage();
}

}  // namespace

QImage appIconShadow(const QImage& icon, int radius, double opacity) {
    if (icon.isNull()) return {};
    radius = std::max(radius, 0);
    // One 32-bit value per pixel, as the cast of the scan lines to QRgb below requires.
    const auto source = icon.convertToFormat(QImage::Format_ARGB32);
    // The margin equals the blur's reach, so nothing spreads past the canvas: 52 pixels at radius
    // 6 become 64.
    const int width = source.width() + 2 * radius;
    const int height = source.height() + 2 * radius;
    std::vector<float> alpha(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0.0f);
    for (int y = 0; y < source.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x)
            alpha[static_cast<std::size_t>((y + radius) * width + x + radius)] =
                static_cast<float>(qAlpha(line[x])) / 255;
    }
    // Radius 0 would make sigma 0 and divide by it, so the shape then stays sharp.
    if (radius > 0) {
        // A Gaussian whose spread is half the radius, cut at the radius.
        const double sigma = radius / 2.0;
        std::vector<float> kernel;
        float total = 0;
        for (int k = -radius; k <= radius; ++k) {
            // Radius 3 gives sigma 1.5, so the outermost weight is exp(-9 / 4.5), about 0.14 of
            // the centre's.
            kernel.push_back(static_cast<float>(std::exp(-(k * k) / (2 * sigma * sigma))));
            total += kernel.back();
        }
        // Weights that sum to 1 keep the inside of a large opaque shape at full alpha, so
        // `opacity` alone sets how dark it gets.
        for (auto& weight : kernel) weight /= total;
        // A Gaussian splits into a row pass and a column pass: at radius 6 that is 26 samples per
        // pixel instead of 169.
        appIconBlurPass(alpha, width, height, true, kernel);
        appIconBlurPass(alpha, width, height, false, kernel);
    }
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Full alpha at opacity 0.35 gives 89.25, stored as 89. The clamp keeps an opacity
            // outside 0 to 1 from overflowing the byte.
            const double value = std::clamp(alpha[static_cast<std::size_t>(y * width + x)] * opacity, 0.0, 1.0);
            line[x] = qRgba(0, 0, 0, static_cast<int>(std::lround(value * 255)));
        }
    }
    return shadow;
}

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
    // The property names this signal as its notifier, so both inputs of loadIcon() share it.
    emit bundlePathChanged();
}

void InstalledAppIcon::setCastsShadow(bool casts) {
    if (castsShadow_ == casts) return;
    castsShadow_ = casts;
    shadow_ = QImage();
    update();
    emit castsShadowChanged();
}

// 3 + 1.5 rounds up to 5. Only the lower edge needs the drop, but an equal inset on all sides
// keeps the icon centred.
qreal InstalledAppIcon::shadowInset() const {
    return std::ceil(appIconShadowRadius + appIconShadowDrop);
}

void InstalledAppIcon::loadIcon() {
    // paint() checks the kept shadow by size alone, so a new icon of the same size would otherwise
    // get the old shape.
    shadow_ = QImage();
    // A listed Linux app ends the search here, even when its icon turns out null; any other path
    // goes to the shared icon service.
    if (const auto linuxIcon =
            bundlePath_.isEmpty() ? std::nullopt : LinuxApps::listedIcon(bundlePath_.toStdString())) {
        icon_ = linuxAppIcon(QString::fromStdString(*linuxIcon));
    } else if (!bundlePath_.isEmpty()) {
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

void InstalledAppIcon::setIconScale(qreal scale) {
    scale = std::max<qreal>(scale, 0);
    if (qFuzzyCompare(scale, iconScale_)) return;
    iconScale_ = scale;
    update();
    emit shapeChanged();
}

void InstalledAppIcon::setCornerRadius(qreal radius) {
    radius = std::max<qreal>(radius, 0);
    // qFuzzyCompare is relative and has no tolerance next to 0, the default radius; adding 1 to
    // both sides gives it one.
    if (qFuzzyCompare(radius + 1, cornerRadius_ + 1)) return;
    cornerRadius_ = radius;
    update();
    emit shapeChanged();
}

void InstalledAppIcon::paint(QPainter* painter) {
    if (icon_.isNull()) return;
    if (cornerRadius_ > 0) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, width(), height()), cornerRadius_, cornerRadius_);
        painter->setRenderHint(QPainter::Antialiasing);
        // The clip stays set for the shadow and the icon alike, and cuts what an `iconScale` above
        // 1 pushes past the item.
        painter->setClipPath(shape);
    }
    const qreal inset = castsShadow_ ? shadowInset() : 0;
    // A 36-unit item with a shadow leaves 36 - 2 * 5 = 26 units each way before scaling. An item
    // smaller than its insets gets 0, not a negative size.
    const QSizeF room(std::max<qreal>(width() - 2 * inset, 0) * iconScale_,
                      std::max<qreal>(height() - 2 * inset, 0) * iconScale_);
    const QSizeF fitted = QSizeF(icon_.size()).scaled(room, Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (castsShadow_ && !fitted.isEmpty()) {
        // Made once per size, in device pixels, from the icon as drawn.
        const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1;
        // At pixel ratio 2, 26 units become 52 pixels and the radius 6, so the shadow measures 64
        // by 64.
        const QSize pixels = (fitted * scale).toSize();
        const int radius = static_cast<int>(std::lround(appIconShadowRadius * scale));
        if (shadow_.isNull() || shadow_.size() != pixels + QSize(2 * radius, 2 * radius))
            shadow_ = appIconShadow(icon_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), radius,
                                    appIconShadowOpacity);
        // Taken back from the rounded radius, so the image keeps its scale: ratio 1.5 rounds 4.5
        // to 5 pixels, a spread of 3.33 units rather than 3.
        const qreal spread = radius / scale;
        painter->drawImage(target.adjusted(-spread, -spread, spread, spread).translated(0, appIconShadowDrop), shadow_);
    }
    painter->drawImage(target, icon_);
}

}  // namespace vantorel::Uninstaller
