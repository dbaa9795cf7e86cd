#pragma once

#include <QPointF>
#include <QRectF>
#include <optional>
#include <utility>
#include <vector>

namespace vantorel::protection {

// The figures of the protection page's two decorations, kept apart from the
// drawing so they can be checked without pixels.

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

// The crawler of the background at `seconds` in a canvas of w by h: its
// centre, its eight legs (left four, then right four; each three points)
// and its body and head. Under reduce motion it rests at t = 0 in its
// resting place.
struct Crawler {
    QPointF centre;
    std::vector<std::vector<QPointF>> legs;
    QRectF body;
    QRectF head;
};
Crawler crawler(double seconds, double width, double height, bool reduceMotion);

// The pink wash's opacity at the top leading and bottom trailing corners;
// none in the dark appearance.
std::optional<std::pair<double, double>> pinkWash(bool isDark);

// How often each decoration may redraw, in milliseconds.
inline constexpr int radarFrameMs = 16;
inline constexpr int backgroundFrameMs = 1000 / 24 + 1;

}  // namespace vantorel::protection
