#include "Views/Kit/AppColors.h"

#include <QQmlEngine>

#include "Theme/Appearance.h"
#include "Theme/Palette.h"

namespace vantorel::kit {

using namespace vantorel::theme;

namespace {

QString qstr(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// QQmlPropertyMap rejects writes from QML through updateValue; the palette
// itself writes through this subclass.
class ReadOnlyMap : public QQmlPropertyMap {
public:
    explicit ReadOnlyMap(QObject* parent) : QQmlPropertyMap(this, parent) {}

protected:
    QVariant updateValue(const QString& key, const QVariant&) override { return value(key); }
};

}  // namespace

AppColors::AppColors(QObject* parent) : QQmlPropertyMap(this, parent), chart_(new ReadOnlyMap(this)) {
    insert(QStringLiteral("chart"), QVariant::fromValue<QObject*>(chart_));
    connect(&Appearance::shared(), &Appearance::isDarkChanged, this, &AppColors::refresh);
    refresh();
}

AppColors* AppColors::create(QQmlEngine*, QJSEngine*) {
    return new AppColors;
}

QColor AppColors::adaptive(int light, int dark, bool isDark) const {
    return resolve({std::uint32_t(light), std::uint32_t(dark)}, isDark ? ColorScheme::dark : ColorScheme::light);
}

QColor AppColors::named(const QString& name, bool isDark) const {
    const auto scheme = isDark ? ColorScheme::dark : ColorScheme::light;
    if (auto color = paletteColor(name.toStdString())) return resolve(*color, scheme);
    if (auto color = chartColor(name.toStdString())) return resolve(*color, scheme);
    return QColor(name);
}

QVariant AppColors::updateValue(const QString& key, const QVariant&) {
    return value(key);
}

void AppColors::refresh() {
    const ColorScheme scheme = Appearance::shared().colorScheme();
    for (const auto& entry : paletteColors()) insert(qstr(entry.name), resolve(entry.color, scheme));
    for (const auto& entry : chartColors()) chart_->insert(qstr(entry.name), resolve(entry.color, scheme));
    for (const auto& gradient : paletteGradients()) {
        QVariantList stops;
        for (const auto& stop : gradient.stops) {
            stops << QVariantMap{{QStringLiteral("position"), stop.position},
                                 {QStringLiteral("color"), resolve(stop.color, scheme)}};
        }
        insert(qstr(gradient.name), QVariantMap{{QStringLiteral("startX"), gradient.startX},
                                                {QStringLiteral("startY"), gradient.startY},
                                                {QStringLiteral("endX"), gradient.endX},
                                                {QStringLiteral("endY"), gradient.endY},
                                                {QStringLiteral("stops"), stops}});
    }
    insert(QStringLiteral("scrim"), theme::scrim());
    insert(QStringLiteral("isDark"), scheme == ColorScheme::dark);
}

}  // namespace vantorel::kit
