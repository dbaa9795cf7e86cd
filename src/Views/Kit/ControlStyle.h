#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vantorel::kit {

// The derivations behind the kit's controls for QML: button sizes and state
// colours, badge tones, dropdown list geometry. Colours come back as palette
// names for `AppColors.named`.
class ControlStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    static ControlStyle* create(QQmlEngine*, QJSEngine*) { return new ControlStyle; }

    // {height, sidePadding, font, labelWidth (-1 when the label sizes
    // itself), fillsWidth} of a button of that size (ButtonSize) and width
    // rule (ButtonWidthRule).
    Q_INVOKABLE QVariantMap buttonMetrics(int size, int widthRule, double fixedWidth) const;
    // {foreground, background, border} palette names of a ButtonRole; border
    // is "" when none.
    Q_INVOKABLE QVariantMap buttonColors(int role, bool pressed, bool active) const;
    Q_INVOKABLE double buttonOpacity(bool enabled) const;

    // {foreground, count, background} palette names of a filter chip
    // (FilterChipStyle, FilterChipTier).
    Q_INVOKABLE QVariantMap filterChipColors(int style, bool isSelected, int tier) const;

    // {text, fill, border, borderOpacity} of a badge tone.
    Q_INVOKABLE QVariantMap badgeColors(const QString& tone) const;
    // Tone and text of the badge of a safety level ("safe", "medium",
    // "unknown"); an unknown raw value reads as "unknown".
    Q_INVOKABLE QString badgeTone(const QString& safetyLevel) const;
    Q_INVOKABLE QString safetyLevelName(const QString& safetyLevel) const;

    // Width of a dropdown list holding `labels` below a trigger this wide,
    // the labels measured in the list's 13-point row font.
    Q_INVOKABLE double dropdownWidth(const QStringList& labels, double triggerWidth) const;
    Q_INVOKABLE double textWidth(const QString& text, double pixelSize) const;
};

}  // namespace vantorel::kit
