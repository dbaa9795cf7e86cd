#pragma once

#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "Models/CacheItem.h"
#include "Models/DeveloperFindings.h"
#include "Views/Kit/BrandIconService.h"

Q_DECLARE_METATYPE(vantorel::CacheItem)
Q_DECLARE_METATYPE(vantorel::DevTool)
Q_DECLARE_METATYPE(vantorel::ProjectGroup)

namespace vantorel::kit {

// The square icon in front of a result row. `source` is a CacheItem, a
// DevTool or a ProjectGroup carried in a QVariant (resolved through
// BrandIconService::shared()), or a symbol name as text. Glyphs and symbols
// are tinted textSecondary; application icons keep their own (grey) colours.
class AdaptiveBrandIconImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant source READ source WRITE setSource NOTIFY sourceChanged)
    // The side of the icon square; 0 or less means the default.
    Q_PROPERTY(double squareSize READ squareSize WRITE setSquareSize NOTIFY squareSizeChanged)
    Q_PROPERTY(double slotSize READ slotSize NOTIFY squareSizeChanged)
    Q_PROPERTY(double symbolPointSize READ symbolPointSize NOTIFY squareSizeChanged)
    // A program's bundle identifier or desktop entry id: its brand glyph,
    // when it has one, is shown in place of `source`.
    Q_PROPERTY(QString program READ program WRITE setProgram NOTIFY sourceChanged)
    Q_PROPERTY(QString iconKind READ iconKind NOTIFY iconChanged)
    Q_PROPERTY(QString symbol READ symbol NOTIFY iconChanged)

public:
    static constexpr double kDefaultSlot = 28;
    static constexpr double slotSizeFor(std::optional<double> squareSize) { return squareSize.value_or(kDefaultSlot); }
    static constexpr double symbolPointSizeFor(double slot) { return slot / kDefaultSlot * 18; }

    explicit AdaptiveBrandIconImage(QQuickItem* parent = nullptr);

    QVariant source() const { return source_; }
    void setSource(const QVariant& source);
    QString program() const { return program_; }
    void setProgram(const QString& program);
    double squareSize() const { return squareSize_.value_or(0); }
    void setSquareSize(double size);
    double slotSize() const { return slotSizeFor(squareSize_); }
    double symbolPointSize() const { return symbolPointSizeFor(slotSize()); }
    QString iconKind() const;
    QString symbol() const { return icon_.symbol; }

    void paint(QPainter* painter) override;

signals:
    void sourceChanged();
    void squareSizeChanged();
    void iconChanged();

private:
    void resolve();

    QVariant source_;
    QString program_;
    std::optional<double> squareSize_;
    BrandRowIcon icon_;
};

}  // namespace vantorel::kit
