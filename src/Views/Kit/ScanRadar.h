#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <utility>
#include <vector>

#include "Views/Kit/OnScreen.h"

namespace vantorel::kit {

// The figures of the scanning radar, kept apart from the drawing so they
// can be checked without pixels.

// The square the radar draws in: the smaller side of the space offered,
// centred both ways.
struct RadarSquare {
    double side = 0;
    double x = 0;
    double y = 0;
    QPointF centre() const { return {x + side / 2, y + side / 2}; }
    bool operator==(const RadarSquare&) const = default;
};
RadarSquare radarSquare(double width, double height);

// One blip around the middle ring: its centre as an offset from the
// radar's centre (y grows downward), the side of its square, and what it
// shows: an icon of the app list when there is one for it, else its symbol.
struct RadarBlip {
    QPointF offset;
    double side = 0;
    int symbol = 0;
    std::optional<int> icon;
};
// One blip per symbol, clockwise from 12 o'clock; the first `iconCount`
// show icons instead of their symbols.
std::vector<RadarBlip> radarBlips(int symbolCount, int iconCount, double side);

// The beam's angle in degrees, clockwise from the right-hand radius: one
// turn every 2.8 s while a scan runs with motion, else its resting -32.
double beamAngle(double seconds, bool isScanning, bool reduceMotion);
inline constexpr double beamRestAngle = -32;
inline constexpr double beamTurnSeconds = 2.8;

// The beam's stops (position, opacity) as a counter-clockwise conical
// gradient takes them: the wedge brightens clockwise to its sharp edge, so
// the clockwise stops are mirrored. The gradient starts at `-angle`.
std::vector<std::pair<double, double>> beamConicalStops();

// How often the turning beam redraws, in milliseconds.
inline constexpr int radarFrameMs = 16;

// The painted layers of the radar (`ScanRadar.qml` lays the blips over
// them): a dark red disk with three rings, a centre dot, a rim and a beam
// that turns while a scan runs with motion. It redraws only while the beam
// turns and the radar is on screen. Takes no input.
class ScanRadarDiskItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(ScanRadarDisk)
    Q_PROPERTY(bool isScanning READ isScanning WRITE setIsScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(QColor sweepColor READ sweepColor WRITE setSweepColor NOTIFY sweepColorChanged)
    Q_PROPERTY(QStringList symbols READ symbols WRITE setSymbols NOTIFY symbolsChanged)
    Q_PROPERTY(QStringList appPaths READ appPaths WRITE setAppPaths NOTIFY appPathsChanged)
    // {x, y, side, symbol, icon} of each blip in item coordinates; `icon`
    // is the app path whose icon replaces the symbol, or empty.
    Q_PROPERTY(QVariantList blips READ blips NOTIFY blipsChanged)
    // Whether the beam turns: a scan runs and motion is not reduced.
    Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)
    // Whether it redraws on its own now: it turns and is on screen.
    Q_PROPERTY(bool redrawing READ redrawing NOTIFY redrawingChanged)
    Q_PROPERTY(double angle READ angle NOTIFY angleChanged)

public:
    explicit ScanRadarDiskItem(QQuickItem* parent = nullptr);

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
    bool animating() const { return isScanning_ && !reduceMotion_; }
    bool redrawing() const { return frames_.isActive(); }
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
    void redrawingChanged();
    void angleChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void updateAnimation();

    bool isScanning_ = false;
    bool reduceMotion_ = false;
    QColor sweepColor_{QColor::fromRgbF(0.34f, 1.0f, 0.58f)};
    QStringList symbols_;
    QStringList appPaths_;
    QTimer frames_;
    kit::WindowVisibilityFollower windowVisibility_;
    QElapsedTimer clock_;
};

}  // namespace vantorel::kit
