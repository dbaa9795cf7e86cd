/*
 * Computes the texts, fractions, delays and fade stops that the onboarding components show. The
 * free functions hold the rules on standard types, and the class methods below them only convert
 * Qt values on the way in and out. Nothing here keeps state, so calls can come in any order.
 */
#include "Views/Onboarding/OnboardingRules.h"

#include <QVariantMap>
#include <algorithm>
#include <cmath>

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/SizeComparisonCatalog.h"
#include "Utilities/State/QtText.h"

namespace vantorel::Onboarding {

namespace OnboardingComponentRules {

std::string loadingTitleText(const std::string& baseText, int dotCount, bool reduceMotion) {
    if (reduceMotion) return formatLocalized("%@.", {baseText});
    // The clamp comes before the cast because a negative count would turn into a huge string
    // length.
    return baseText + std::string(static_cast<std::size_t>(std::clamp(dotCount, 0, 3)), '.');
}

int nextDotCount(int dotCount) {
    // A count of 0 goes to 1 but never comes back, so once started the cycle runs 1, 2, 3, 1.
    return dotCount < 3 ? dotCount + 1 : 1;
}

double progressFraction(double progress) {
    // Not-a-number needs its own test: it compares false with everything and would pass through
    // std::min unchanged.
    if (std::isnan(progress) || progress < 0) return 0;
    return std::min(progress, 1.0);
}

std::string progressPercentText(double progress) {
    // Cutting keeps 100 for a full bar: 0.999 gives 99.9 and reads as 99.
    return formatLocalized("%lld percent", {static_cast<long long>(std::trunc(progressFraction(progress) * 100))});
}

std::string comparisonAccessibleName(const std::vector<std::string>& labels) {
    std::string joined;
    const auto separator = localized(" or ");
    for (const auto& label : labels) {
        // The separator goes in only once there is text before it, so one label stands alone and
        // an empty list leaves the placeholder empty.
        if (!joined.empty()) joined += separator;
        joined += label;
    }
    return formatLocalized("That's room for %@", {joined});
}

int fadeInDelayMilliseconds(int index, bool reduceMotion) {
    // Row 3 waits 240 ms; a negative index counts as row 0.
    return reduceMotion ? 0 : std::max(0, index) * 80;
}

std::array<std::pair<double, double>, 6> fadeMaskStops(double height, double topClearance) {
    // The clearance becomes a share of the height; at a height of 1 or less it is taken as the
    // share itself, which also avoids dividing by zero. The cap of 0.95 leaves at least a
    // twentieth of the height for the fade.
    const double start = std::clamp(height > 1 ? topClearance / height : topClearance, 0.0, 0.95);
    // Maps a fraction of the fading part to a position in the whole view. With height 400 and
    // clearance 40, start is 0.1, so 0.35 lands at 0.1 + 0.35 * 0.9 = 0.415.
    const auto at = [start](double fraction) { return start + fraction * (1 - start); };
    return {{{1, 0}, {1, start}, {0.8, at(0.35)}, {0.4, at(0.65)}, {0.1, at(0.85)}, {0, 1}}};
}

std::string celebrationContextLine(std::int64_t bytesMovedToTrash) {
    if (const auto item = SizeComparisonCatalog::item(bytesMovedToTrash))
        return formatLocalized("That's room for %@.", {item->displayLabel});
    return localized("Your Mac has a little more breathing room.");
}

std::string celebrationAmountAccessibleName(std::int64_t bytesMovedToTrash) {
    // A negative amount is read as zero bytes.
    return vantorel::formatBytes(std::max<std::int64_t>(0, bytesMovedToTrash)) +
           localized(" moved to trash, not yet reclaimed");
}

}  // namespace OnboardingComponentRules

QString OnboardingRules::loadingTitleText(const QString& baseText, int dotCount, bool reduceMotion) const {
    return qtText(OnboardingComponentRules::loadingTitleText(baseText.toStdString(), dotCount, reduceMotion));
}

double OnboardingRules::progressFraction(double progress) const {
    return OnboardingComponentRules::progressFraction(progress);
}

QString OnboardingRules::progressPercentText(double progress) const {
    return qtText(OnboardingComponentRules::progressPercentText(progress));
}

QString OnboardingRules::comparisonAccessibleName(const QVariantList& items) const {
    std::vector<std::string> labels;
    for (const auto& item : items)
        labels.push_back(item.toMap().value(QStringLiteral("displayLabel")).toString().toStdString());
    return qtText(OnboardingComponentRules::comparisonAccessibleName(labels));
}

int OnboardingRules::fadeInDelay(int index, bool reduceMotion) const {
    return OnboardingComponentRules::fadeInDelayMilliseconds(index, reduceMotion);
}

QVariantList OnboardingRules::fadeMaskStops(double height, double topClearance) const {
    QVariantList stops;
    // Each pair holds opacity first, then position; the map keys must keep that order.
    for (const auto& [opacity, position] : OnboardingComponentRules::fadeMaskStops(height, topClearance))
        stops.append(QVariantMap{{QStringLiteral("opacity"), opacity}, {QStringLiteral("position"), position}});
    return stops;
}

QString OnboardingRules::celebrationContextLine(double bytesMovedToTrash) const {
    // QML numbers arrive as doubles, exact for whole bytes up to 2^53; the cast drops any
    // fraction.
    return qtText(OnboardingComponentRules::celebrationContextLine(static_cast<std::int64_t>(bytesMovedToTrash)));
}

QString OnboardingRules::celebrationAmountAccessibleName(double bytesMovedToTrash) const {
    return qtText(
        OnboardingComponentRules::celebrationAmountAccessibleName(static_cast<std::int64_t>(bytesMovedToTrash)));
}

QString OnboardingRules::formatBytes(double bytes) const {
    return qtText(vantorel::formatBytes(static_cast<std::int64_t>(bytes)));
}

}  // namespace vantorel::Onboarding
