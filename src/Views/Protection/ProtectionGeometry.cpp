#include "ProtectionGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantorel::protection {

RadarSquare radarSquare(double width, double height) {
    const double side = std::max(0.0, std::min(width, height));
    return {side, (width - side) / 2, (height - side) / 2};
}

std::vector<RadarBlip> radarBlips(int symbolCount, int iconCount, double side) {
    std::vector<RadarBlip> blips;
    const double radius = 0.31 * side;
    for (int index = 0; index < symbolCount; ++index) {
        const double angle = 2 * std::numbers::pi * index / symbolCount - std::numbers::pi / 2;
        RadarBlip blip;
        blip.offset = {radius * std::cos(angle), radius * std::sin(angle)};
        blip.side = 0.19 * side;
        blip.symbol = index;
        if (index < iconCount) blip.icon = index;
        blips.push_back(blip);
    }
    return blips;
}

double beamAngle(double seconds, bool isScanning, bool reduceMotion) {
    if (!isScanning || reduceMotion) return beamRestAngle;
    return std::fmod(seconds, beamTurnSeconds) / beamTurnSeconds * 360;
}

std::vector<std::pair<double, double>> beamConicalStops() {
    // Clockwise: clear to 0.72, faint at 0.82, bright at 0.995, full at 1.
    const std::pair<double, double> clockwise[] = {{0, 0}, {0.72, 0}, {0.82, 0.08}, {0.995, 0.68}, {1, 1}};
    std::vector<std::pair<double, double>> stops;
    for (const auto& [position, opacity] : clockwise) stops.emplace_back(1 - position, opacity);
    std::ranges::sort(stops);
    return stops;
}

Crawler crawler(double seconds, double width, double height, bool reduceMotion) {
    const double t = reduceMotion ? 0 : seconds;
    Crawler shape;
    const double cx = width * (0.68 + 0.18 * std::sin(t / 4));
    const double cy = height * (0.68 + 0.14 * std::cos(t / 5));
    shape.centre = {cx, cy};
    const double dys[] = {-16, -5, 6, 17};
    for (const double side : {-1.0, 1.0}) {
        for (int k = 0; k < 4; ++k) {
            const double dy = dys[k];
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
