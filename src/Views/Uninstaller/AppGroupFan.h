#pragma once

#include <string>
#include <vector>

#include "Models/InstalledApps.h"

// A suite's members as a fan of overlapping icons: which apps it shows, in
// which order, and where each icon sits. Plain functions; the QML draws.
namespace vantorel::Uninstaller {

// The lead first (named like the suite, else containing its name, else the
// largest), then the other apps larger first, then the uninstallers in
// their listed order.
std::vector<InstalledApp> fanOrder(const std::vector<InstalledApp>& apps, const std::string& groupName);

// One icon of the fan: its turn about its bottom edge's center, its
// horizontal shift in points and whether it is drawn on top.
struct FanIcon {
    double angleDegrees = 0;
    double offset = 0;
    bool isOnTop = false;
    bool operator==(const FanIcon&) const = default;
};
// The icons of the first three apps of `fanOrder`, in that order: at rest
// or spread (the pointer over it), compact in a list row.
std::vector<FanIcon> fanIcons(std::size_t appCount, bool isSpread, bool isCompact, double iconSide);

}  // namespace vantorel::Uninstaller
