#pragma once

#include <QColor>
#include <QQmlPropertyMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vantorel::kit {

// The palette for QML: one read-only property per palette colour
// (`AppColors.textPrimary`), the chart colours under `chart`, the gradients as
// {startX, startY, endX, endY, stops: [{position, color}]}, `scrim`, and `isDark`. Every value follows
// the current appearance, so bindings redraw when it switches.
class AppColors : public QQmlPropertyMap {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit AppColors(QObject* parent = nullptr);

    static AppColors* create(QQmlEngine*, QJSEngine*);

    // A colour of a view's own, given as a light and a dark 0xRRGGBB value;
    // pass `AppColors.isDark` so the binding follows the appearance.
    Q_INVOKABLE QColor adaptive(int light, int dark, bool isDark) const;

    // A palette colour by name, "transparent" or a plain colour name
    // ("white"); `isDark` as above. Controls whose colour names come from a
    // derivation table draw through this.
    Q_INVOKABLE QColor named(const QString& name, bool isDark) const;

protected:
    QVariant updateValue(const QString& key, const QVariant& input) override;

private:
    void refresh();

    QQmlPropertyMap* chart_;
};

}  // namespace vantorel::kit
