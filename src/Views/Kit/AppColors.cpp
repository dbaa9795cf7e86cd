/*
 * Gives QML the palette, chart colours and gradients, resolved for the current appearance. The
 * property getters generated by the header's macros pass their own names to color or gradient,
 * which look them up on each read. One changed signal per object serves its appearance-dependent
 * properties, so a switch makes their bindings read again.
 */
#include "Views/Kit/AppColors.h"

#include <QQmlEngine>

#include "Theme/Appearance.h"
#include "Theme/Palette.h"

namespace vantorel::kit {

using namespace vantorel::theme;

namespace {

ColorScheme currentScheme() {
    return Appearance::shared().colorScheme();
}

}  // namespace

QColor ChartColors::color(const char* name) const {
    const auto found = chartColor(name);
    // An unknown name gives an invalid QColor rather than an error.
    return found ? resolve(*found, currentScheme()) : QColor();
}

AppColors::AppColors(QObject* parent) : QObject(parent), chart_(new ChartColors(this)) {
    connect(&Appearance::shared(), &Appearance::isDarkChanged, this, &AppColors::changed);
    // The chart properties notify through the chart object's own signal, so it needs its own
    // connection.
    connect(&Appearance::shared(), &Appearance::isDarkChanged, chart_, &ChartColors::changed);
}

AppColors* AppColors::create(QQmlEngine*, QJSEngine*) {
    // The QML engine takes ownership of the singleton returned here.
    return new AppColors;
}

QColor AppColors::scrim() const {
    return theme::scrim();
}

bool AppColors::isDark() const {
    return currentScheme() == ColorScheme::dark;
}

QColor AppColors::color(const char* name) const {
    const auto found = paletteColor(name);
    return found ? resolve(*found, currentScheme()) : QColor();
}

QVariantMap AppColors::gradient(const char* name) const {
    for (const auto& gradient : paletteGradients()) {
        if (gradient.name != name) continue;
        QVariantList stops;
        for (const auto& stop : gradient.stops) {
            // Stop colours are fixed for the current scheme here, so the map has to be read again
            // after a switch.
            stops << QVariantMap{{QStringLiteral("position"), stop.position},
                                 {QStringLiteral("color"), resolve(stop.color, currentScheme())}};
        }
        return {{QStringLiteral("startX"), gradient.startX},
                {QStringLiteral("startY"), gradient.startY},
                {QStringLiteral("endX"), gradient.endX},
                {QStringLiteral("endY"), gradient.endY},
                {QStringLiteral("stops"), stops}};
    }
    return {};
}

QColor AppColors::adaptive(int light, int dark, bool isDark) const {
    // The scheme comes from the argument, not from Appearance: passing isDark in is what ties a
    // binding to the switch.
    return resolve({std::uint32_t(light), std::uint32_t(dark)}, isDark ? ColorScheme::dark : ColorScheme::light);
}

QColor AppColors::named(const QString& name, bool isDark) const {
    const auto scheme = isDark ? ColorScheme::dark : ColorScheme::light;
    // The palette is asked first, so it wins over a chart colour of the same name; QColor's own
    // names come last, and an unknown name ends as an invalid colour.
    if (auto color = paletteColor(name.toStdString())) return resolve(*color, scheme);
    if (auto color = chartColor(name.toStdString())) return resolve(*color, scheme);
    return QColor(name);
}

}  // namespace vantorel::kit
