#include "ScanRowMetrics.h"

#include <QFontMetricsF>
#include <cmath>

#include "Views/Kit/AppStyle.h"

namespace vantorel::results {

namespace {

// The text line lies within its ascent and descent; leading is the extra
// gap the font asks between lines.
double lineHeight(const QFont& font) {
    const QFontMetricsF metrics(font);
    return metrics.ascent() + metrics.descent() + metrics.leading();
}

}  // namespace

ScanRowMetrics::Heights ScanRowMetrics::measure(const QFont& headline, const QFont& metadata) {
    QFont semibold = headline;
    semibold.setWeight(QFont::DemiBold);
    QFont regular = metadata;
    regular.setWeight(QFont::Normal);
    const double metadataLine = lineHeight(regular);
    return {std::ceil(lineHeight(semibold)), std::ceil(metadataLine), std::ceil(metadataLine * 2 + 2)};
}

const ScanRowMetrics::Heights& ScanRowMetrics::shared() {
    static const Heights heights = [] {
        const kit::AppStyle style;
        return measure(style.headline(), style.metadata());
    }();
    return heights;
}

}  // namespace vantorel::results
