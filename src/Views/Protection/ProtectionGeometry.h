#pragma once

#include <QPointF>
#include <QRectF>
#include <optional>
#include <utility>
#include <vector>

namespace vantorel::protection {

// The figures of the protection page's background, kept apart from the
// drawing so they can be checked without pixels.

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

// How often the background may redraw, in milliseconds.
inline constexpr int backgroundFrameMs = 1000 / 24 + 1;

}  // namespace vantorel::protection
