#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vantorel::protection {

// The radar of the scan card: a dark red disk with three rings, a centre
// dot, a rim and a mint beam that turns while a scan runs with motion. The
// blips around the middle ring are laid out from `blips` by the page, which
// draws them with the application's symbols. Takes no input.
class ScanRadarItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(ScanRadar)
    Q_PROPERTY(bool isScanning READ isScanning WRITE setIsScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(QColor sweepColor READ sweepColor WRITE setSweepColor NOTIFY sweepColorChanged)
    Q_PROPERTY(QStringList symbols READ symbols WRITE setSymbols NOTIFY symbolsChanged)
    Q_PROPERTY(QStringList appPaths READ appPaths WRITE setAppPaths NOTIFY appPathsChanged)
    // {x, y, side, symbol, icon} of each blip in item coordinates; `icon`
    // is the app path whose icon replaces the symbol, or empty.
    Q_PROPERTY(QVariantList blips READ blips NOTIFY blipsChanged)
    // Whether the beam is turning now.
    Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)
    Q_PROPERTY(double angle READ angle NOTIFY angleChanged)

public:
    explicit ScanRadarItem(QQuickItem* parent = nullptr);

    bool isScanning() const { return isScanning_; }
    void setIsScanning(bool scanning);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);
    QColor sweepColor() const { return sweepColor_; }
    void setSweepColor(const QColor& color);
    QStringList symbols() const { return symbols_; }
    void setSymbols(const QStringList& symbols);
    QStringList appPaths() const { return appPaths_; }
    void setAppPaths(const QStringList& paths);
    QVariantList blips() const;
    bool animating() const { return frames_.isActive(); }
    double angle() const;

    void paint(QPainter* painter) override;

signals:
    void isScanningChanged();
    void reduceMotionChanged();
    void sweepColorChanged();
    void symbolsChanged();
    void appPathsChanged();
    void blipsChanged();
    void animatingChanged();
    void angleChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void updateAnimation();

    bool isScanning_ = false;
    bool reduceMotion_ = false;
    QColor sweepColor_{QColor::fromRgbF(0.34f, 1.0f, 0.58f)};
    QStringList symbols_;
    QStringList appPaths_;
    QTimer frames_;
    QElapsedTimer clock_;
};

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
    QElapsedTimer clock_;
    int paintCount_ = 0;
};

}  // namespace vantorel::protection
