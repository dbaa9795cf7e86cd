/*
 * Works out the crawler's pose and the wash's opacities from the arguments alone, so the same time
 * and size give the same figures.
 */
#include "ProtectionGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantorel::protection {

Crawler crawler(double seconds, double width, double height, bool reduceMotion) {
    const double t = reduceMotion ? 0 : seconds;
    Crawler shape;
    // The centre stays within 0.50 to 0.86 of the width and 0.54 to 0.82 of the height. At t = 0
    // it is at 0.68 and 0.82, since the cosine starts at 1.
    const double cx = width * (0.68 + 0.18 * std::sin(t / 4));
    const double cy = height * (0.68 + 0.14 * std::cos(t / 5));
    shape.centre = {cx, cy};
    const double dys[] = {-16, -5, 6, 17};
    for (const double side : {-1.0, 1.0}) {
        for (int k = 0; k < 4; ++k) {
            const double dy = dys[k];
            // The k * pi shift flips the sign for odd legs, so neighbours on a side swing in
            // opposite directions, by up to 5.
            const double wiggle = 5 * std::sin(5 * t + k * std::numbers::pi);
            shape.legs.push_back({{cx + 10 * side, cy + 0.35 * dy},
                                  {cx + 26 * side, cy + dy - 5},
                                  {cx + 39 * side, cy + dy + 5 + wiggle}});
        }
    }
    shape.body = {cx - 13, cy - 4, 26, 24};
    shape.head = {cx - 8, cy - 15, 16, 15};
    return shape;
}

std::optional<std::pair<double, double>> pinkWash(bool isDark) {
    if (isDark) return std::nullopt;
    return std::pair{0.24, 0.08};
}

}  // namespace vantorel::protection
