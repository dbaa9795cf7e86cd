/*
 * Answers QML's questions about control looks by handing them to the theme and repackaging the
 * result. Integer variants pass through the toTheme and toEngine converters, which replace
 * out-of-range values with a default, so a raw number from QML can't index past an enumeration.
 * Structs come back as QVariantMap under fixed keys that QML reads by name. The methods keep no
 * state, so they can be called in any order.
 */
#include "Views/Kit/ControlStyle.h"

#include <QFontMetricsF>

#include <array>
#include <vector>

#include "Theme/ControlMetrics.h"
#include "Views/Kit/ControlVariants.h"

namespace vantorel::kit {

using namespace vantorel::theme;

namespace {
// Passes the length explicitly because a string_view need not end in a null character.
QString qstr(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
}  // namespace

QVariantMap ControlStyle::buttonMetrics(int size, int widthRule, double fixedWidth) const {
    const auto metrics =
        theme::buttonMetrics(ButtonSize::toTheme(size), {ButtonWidthRule::toTheme(widthRule), fixedWidth});
    return {{QStringLiteral("height"), metrics.height},
            {QStringLiteral("sidePadding"), metrics.sidePadding},
            {QStringLiteral("font"), font(metrics.labelStyle)},
            {QStringLiteral("labelWidth"), metrics.labelWidth.value_or(-1)},
            {QStringLiteral("fillsWidth"), metrics.fillsWidth}};
}

QVariantMap ControlStyle::buttonColors(int role, bool pressed, bool active) const {
    const auto colors = theme::buttonColors(ButtonRole::toTheme(role), pressed, active);
    return {{QStringLiteral("foreground"), qstr(colors.foreground)},
            {QStringLiteral("background"), qstr(colors.background)},
            {QStringLiteral("border"), qstr(colors.border)}};
}

double ControlStyle::buttonOpacity(bool enabled) const {
    return theme::buttonOpacity(enabled);
}

QVariantMap ControlStyle::filterChipColors(int style, bool isSelected, int tier) const {
    const auto colors =
        theme::filterChipColors(FilterChipStyle::toTheme(style), isSelected, FilterChipTier::toEngine(tier));
    return {{QStringLiteral("foreground"), qstr(colors.foreground)},
            {QStringLiteral("count"), qstr(colors.count)},
            {QStringLiteral("background"), qstr(colors.background)}};
}

QVariantMap ControlStyle::badgeColors(const QString& tone) const {
    const auto colors = theme::badgeColors(theme::badgeTone(tone.toStdString()));
    return {{QStringLiteral("text"), qstr(colors.text)},
            {QStringLiteral("fill"), qstr(colors.fill)},
            {QStringLiteral("border"), qstr(colors.border)},
            {QStringLiteral("borderOpacity"), colors.borderOpacity}};
}

namespace {
// Text that matches no raw value becomes SafetyLevel::unknown, so the callers below have a level
// to work with in every case.
SafetyLevel safetyLevel(const QString& raw) {
    return safetyLevelFromRawValue(raw.toStdString()).value_or(SafetyLevel::unknown);
}
}  // namespace

QString ControlStyle::badgeTone(const QString& safetyLevel) const {
    // Indexed by the tone's numeric value, so the names must keep the order of the theme's tone
    // enumeration: value 3 gives "warning". The lookup has no range check, so a new tone needs its
    // name here too.
    static constexpr std::array<const char*, 5> names{"neutral", "accent", "safe", "warning", "danger"};
    // The kit:: prefix is needed because the parameter hides the function of the same name.
    return QString::fromLatin1(names[std::size_t(theme::badgeTone(kit::safetyLevel(safetyLevel)))]);
}

QString ControlStyle::safetyLevelName(const QString& safetyLevel) const {
    return QString::fromStdString(displayName(kit::safetyLevel(safetyLevel)));
}

double ControlStyle::dropdownWidth(const QStringList& labels, double triggerWidth) const {
    std::vector<double> widths;
    widths.reserve(labels.size());
    // Measured with the row font size through textWidth, so the widths given to the theme match
    // what QML gets from textWidth for that size.
    for (const QString& label : labels) widths.push_back(textWidth(label, dropdownRowFontSize));
    return theme::dropdownWidth(widths, triggerWidth);
}

double ControlStyle::textWidth(const QString& text, double pixelSize) const {
    // Normal weight is fixed here; text drawn bolder can come out wider than the result.
    QFont font = theme::font({FontDesign::standard, pixelSize, QFont::Normal});
    return QFontMetricsF(font).horizontalAdvance(text);
}

}  // namespace vantorel::kit
