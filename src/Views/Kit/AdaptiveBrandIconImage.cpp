/*
 * Picks an icon for a result row and paints it centred in a square slot. Setting the source or the
 * program runs resolve, which stores the chosen icon in icon_ and asks for a repaint; paint then
 * only reads icon_. The tint is looked up at paint time, so a switch of appearance needs a repaint
 * but no new resolve.
 */
#include "Views/Kit/AdaptiveBrandIconImage.h"

#include <QPainter>

#include "Theme/Appearance.h"
#include "Theme/Palette.h"
#include "Theme/SymbolCatalog.h"

namespace vantorel::kit {

namespace {
// The finding a variant carries, read in place (a cache item has no public
// default value to convert into).
template <typename T>
const T* carried(const QVariant& value) {
    // The type must match exactly; nothing is converted. The pointer leads into the variant
    // itself, so it holds only while that variant lives unchanged.
    return value.metaType() == QMetaType::fromType<T>() ? static_cast<const T*>(value.constData()) : nullptr;
}
}  // namespace

AdaptiveBrandIconImage::AdaptiveBrandIconImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(kDefaultSlot, kDefaultSlot);
    setAntialiasing(true);
    connect(&theme::Appearance::shared(), &theme::Appearance::isDarkChanged, this, [this] { update(); });
}

void AdaptiveBrandIconImage::setSource(const QVariant& source) {
    source_ = source;
    resolve();
    emit sourceChanged();
}

void AdaptiveBrandIconImage::setProgram(const QString& program) {
    if (program == program_) return;
    program_ = program;
    resolve();
    // The program property names sourceChanged as its notify signal, so bindings on it depend on
    // this emit.
    emit sourceChanged();
}

void AdaptiveBrandIconImage::setSquareSize(double size) {
    // 0 or less clears the stored size: slotSize then gives 28, while squareSize reads back as 0.
    squareSize_ = size > 0 ? std::optional<double>(size) : std::nullopt;
    setImplicitSize(slotSize(), slotSize());
    update();
    emit squareSizeChanged();
}

QString AdaptiveBrandIconImage::iconKind() const {
    switch (icon_.kind) {
    case BrandRowIcon::Kind::glyph:
        return QStringLiteral("glyph");
    case BrandRowIcon::Kind::appIcon:
        return QStringLiteral("appIcon");
    case BrandRowIcon::Kind::symbol:
        return QStringLiteral("symbol");
    }
    return {};
}

void AdaptiveBrandIconImage::resolve() {
    auto& service = BrandIconService::shared();
    // A program's glyph wins over the source; a program without one falls through to it. The last
    // branch takes the source as text, so an unset source ends as a symbol with an empty name.
    if (const auto glyph = program_.isEmpty() ? std::nullopt : service.programGlyph(program_.toStdString()))
        icon_ = *glyph;
    else if (const auto* item = carried<CacheItem>(source_))
        icon_ = service.rowIcon(*item);
    else if (const auto* tool = carried<DevTool>(source_))
        icon_ = service.rowIcon(*tool);
    else if (const auto* group = carried<ProjectGroup>(source_))
        icon_ = service.rowIcon(*group);
    else
        icon_ = {BrandRowIcon::Kind::symbol, {}, source_.toString()};
    update();
    emit iconChanged();
}

void AdaptiveBrandIconImage::paint(QPainter* painter) {
    const double slot = slotSize();
    // An item 40 wide and 28 high with a slot of 28 gets its square at x 6, y 0.
    const QRectF square((width() - slot) / 2, (height() - slot) / 2, slot, slot);
    // The lookup is dereferenced directly, so textSecondary has to stay in the palette.
    const QColor tint =
        theme::resolve(*theme::paletteColor("textSecondary"), theme::Appearance::shared().colorScheme());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (icon_.kind == BrandRowIcon::Kind::symbol) {
        QFont font(theme::SymbolCatalog::fontFamily());
        font.setPixelSize(qRound(symbolPointSize()));
        painter->setFont(font);
        painter->setPen(tint);
        painter->drawText(square, Qt::AlignCenter, theme::SymbolCatalog::glyph(icon_.symbol.toStdString()));
        return;
    }
    QImage image = icon_.image;
    if (image.isNull()) return;
    // Art of 64 by 32 in a slot of 28 becomes 28 by 14 and starts 7 below the top of the square.
    const QSizeF fitted = image.deviceIndependentSize().scaled(square.size(), Qt::KeepAspectRatio);
    const QRectF target(square.center().x() - fitted.width() / 2, square.center().y() - fitted.height() / 2,
                        fitted.width(), fitted.height());
    if (icon_.kind == BrandRowIcon::Kind::glyph) {
        // A template image: its alpha drawn in the tint colour.
        QImage tinted(image.size(), QImage::Format_ARGB32_Premultiplied);
        // The same pixel density as the art, or the art lands at a fraction
        // of its size in the corner.
        tinted.setDevicePixelRatio(image.devicePixelRatio());
        tinted.fill(Qt::transparent);
        QPainter tintPainter(&tinted);
        tintPainter.drawImage(0, 0, image);
        // SourceIn keeps the tint only where the art has alpha; the art's own colours are lost.
        tintPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tintPainter.fillRect(tinted.rect(), tint);
        tintPainter.end();
        // Replaces the local copy only. icon_.image stays untinted, ready for another colour at
        // the next paint.
        image = tinted;
    }
    painter->drawImage(target, image);
}

}  // namespace vantorel::kit
