/*
 * Orders a suite's apps and works out where up to three of their icons sit in the fan. fanOrder
 * sets the uninstallers aside, sorts the rest by size and pulls one lead to the front; fanIcons
 * needs only a count, since its icons match that order by index. Neither keeps state between
 * calls.
 */
#include "AppGroupFan.h"

#include <QString>

#include <algorithm>

#include "Models/AppSuiteGrouping.h"

namespace vantorel::Uninstaller {

namespace {

QString fanText(const std::string& text) {
    return QString::fromStdString(text);
}

bool fanIsUninstaller(const InstalledApp& app) {
    return AppSuiteGrouping::uninstaller({app}).has_value();
}

}  // namespace

std::vector<InstalledApp> fanOrder(const std::vector<InstalledApp>& apps, const std::string& groupName) {
    std::vector<InstalledApp> others;
    std::vector<InstalledApp> uninstallers;
    for (const auto& app : apps) (fanIsUninstaller(app) ? uninstallers : others).push_back(app);
    // Stable, so apps of equal size keep their listed order.
    std::ranges::stable_sort(
        others, [](const InstalledApp& a, const InstalledApp& b) { return a.bundleSizeBytes > b.bundleSizeBytes; });
    const auto name = fanText(groupName);
    auto lead = std::ranges::find_if(
        others, [&](const InstalledApp& app) { return fanText(app.name).compare(name, Qt::CaseInsensitive) == 0; });
    if (lead == others.end())
        lead = std::ranges::find_if(
            others, [&](const InstalledApp& app) { return fanText(app.name).contains(name, Qt::CaseInsensitive); });
    if (lead == others.end()) lead = others.begin();
    std::vector<InstalledApp> ordered;
    ordered.reserve(apps.size());
    if (lead != others.end()) ordered.push_back(*lead);
    // The lead is already in, so it is skipped here by id, which relies on ids being unique within
    // the list.
    for (const auto& app : others)
        if (lead == others.end() || app.id() != lead->id()) ordered.push_back(app);
    ordered.insert(ordered.end(), uninstallers.begin(), uninstallers.end());
    return ordered;
}

std::vector<FanIcon> fanIcons(std::size_t appCount, bool isSpread, bool isCompact, double iconSide) {
    const std::size_t count = std::min<std::size_t>(appCount, 3);
    if (count == 0) return {};
    // The lead sits on the right of two icons and in the middle of three.
    const std::vector<double> places = count == 2 ? std::vector<double>{1, 0} : std::vector<double>{1, 0, 2};
    const double center = count == 2 ? 0.5 : (static_cast<double>(count) - 1) / 2;
    double angleStep = count == 2 ? (isSpread ? 15.6 : 12) : (isSpread ? 20.8 : 16);
    double offsetStep = isSpread ? 0.4 : 0.28;
    if (isCompact) {
        angleStep *= 0.75;
        offsetStep *= 0.75;
    }
    std::vector<FanIcon> icons;
    for (std::size_t k = 0; k < count; ++k) {
        // Signed distance from the middle: three icons give 0, -1 and 1, so at rest they turn 0,
        // -16 and 16 degrees; two give 0.5 and -0.5, so 6 and -6.
        const double d = (count == 1 ? center : places[k]) - center;
        icons.push_back({angleStep * d, offsetStep * iconSide * d, k == 0});
    }
    return icons;
}

}  // namespace vantorel::Uninstaller
