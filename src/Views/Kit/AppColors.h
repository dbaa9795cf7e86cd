#pragma once

#include <QColor>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// One read-only colour property per palette colour, declared so qmllint and
// the QML engine know every name; a test keeps this list and the palette's
// table the same.
#define VANTOREL_PALETTE_COLOR(name)                 \
    Q_PROPERTY(QColor name READ name NOTIFY changed) \
public:                                              \
    QColor name() const {                            \
        return color(#name);                         \
    }                                                \
                                                     \
private:
#define VANTOREL_PALETTE_GRADIENT(name)                   \
    Q_PROPERTY(QVariantMap name READ name NOTIFY changed) \
public:                                                   \
    QVariantMap name() const {                            \
        return gradient(#name);                           \
    }                                                     \
                                                          \
private:

namespace vantorel::kit {

// The chart colours for QML (`AppColors.chart.appCaches`).
class ChartColors : public QObject {
    Q_OBJECT
    VANTOREL_PALETTE_COLOR(appCaches)
    VANTOREL_PALETTE_COLOR(devTools)
    VANTOREL_PALETTE_COLOR(largeFiles)
    VANTOREL_PALETTE_COLOR(apps)
    VANTOREL_PALETTE_COLOR(leftovers)
    VANTOREL_PALETTE_COLOR(appCachesTile)
    VANTOREL_PALETTE_COLOR(devToolsTile)
    VANTOREL_PALETTE_COLOR(leftoversTile)
    VANTOREL_PALETTE_COLOR(everythingElse)
    VANTOREL_PALETTE_COLOR(freeSpace)
    VANTOREL_PALETTE_COLOR(managedInApps)
    VANTOREL_PALETTE_COLOR(yourFiles)
    VANTOREL_PALETTE_COLOR(leftAlone)
    VANTOREL_PALETTE_COLOR(managedByMacOS)
    VANTOREL_PALETTE_COLOR(bucketLabel)
    VANTOREL_PALETTE_COLOR(managedByMacOSLabel)

public:
    using QObject::QObject;
    QColor color(const char* name) const;

signals:
    void changed();
};

// The palette for QML: one read-only property per palette colour
// (`AppColors.textPrimary`), the chart colours under `chart`, the gradients as
// {startX, startY, endX, endY, stops: [{position, color}]}, `scrim`, and
// `isDark`. Every value follows the current appearance, so bindings redraw
// when it switches.
class AppColors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(vantorel::kit::ChartColors* chart READ chart CONSTANT)
    Q_PROPERTY(QColor scrim READ scrim CONSTANT)
    Q_PROPERTY(bool isDark READ isDark NOTIFY changed)
    VANTOREL_PALETTE_COLOR(textPrimary)
    VANTOREL_PALETTE_COLOR(textSecondary)
    VANTOREL_PALETTE_COLOR(textTertiary)
    VANTOREL_PALETTE_COLOR(surfaceBase)
    VANTOREL_PALETTE_COLOR(browserCleanupSurface)
    VANTOREL_PALETTE_COLOR(fileCleanupSurface)
    VANTOREL_PALETTE_COLOR(surfaceCard)
    VANTOREL_PALETTE_COLOR(surfaceRaised)
    VANTOREL_PALETTE_COLOR(surfaceCardHover)
    VANTOREL_PALETTE_COLOR(fillSecondary)
    VANTOREL_PALETTE_COLOR(fillSecondaryHover)
    VANTOREL_PALETTE_COLOR(fillSecondaryPressed)
    VANTOREL_PALETTE_COLOR(borderSubtle)
    VANTOREL_PALETTE_COLOR(borderStrong)
    VANTOREL_PALETTE_COLOR(actionPrimary)
    VANTOREL_PALETTE_COLOR(actionPrimaryHover)
    VANTOREL_PALETTE_COLOR(actionPrimaryPressed)
    VANTOREL_PALETTE_COLOR(onActionPrimary)
    VANTOREL_PALETTE_COLOR(actionDestructive)
    VANTOREL_PALETTE_COLOR(actionDestructiveHover)
    VANTOREL_PALETTE_COLOR(actionDestructivePressed)
    VANTOREL_PALETTE_COLOR(statusSafeText)
    VANTOREL_PALETTE_COLOR(statusSafeFill)
    VANTOREL_PALETTE_COLOR(statusCheckText)
    VANTOREL_PALETTE_COLOR(statusCheckFill)
    VANTOREL_PALETTE_COLOR(statusDangerText)
    VANTOREL_PALETTE_COLOR(statusDangerFill)
    VANTOREL_PALETTE_COLOR(statusUnsureText)
    VANTOREL_PALETTE_COLOR(statusUnsureFill)
    VANTOREL_PALETTE_COLOR(accentCelebrate)
    VANTOREL_PALETTE_COLOR(controlAccent)
    VANTOREL_PALETTE_COLOR(protectionPink)
    VANTOREL_PALETTE_GRADIENT(activityGradient)
    VANTOREL_PALETTE_GRADIENT(vizUvodBackdrop)
    VANTOREL_PALETTE_GRADIENT(vizUvodWindowGradient)
    VANTOREL_PALETTE_GRADIENT(sidebarGradient)

public:
    explicit AppColors(QObject* parent = nullptr);

    static AppColors* create(QQmlEngine*, QJSEngine*);

    ChartColors* chart() const { return chart_; }
    QColor scrim() const;
    bool isDark() const;

    // A colour of a view's own, given as a light and a dark 0xRRGGBB value;
    // pass `AppColors.isDark` so the binding follows the appearance.
    Q_INVOKABLE QColor adaptive(int light, int dark, bool isDark) const;

    // A palette colour by name, "transparent" or a plain colour name
    // ("white"); `isDark` as above. Controls whose colour names come from a
    // derivation table draw through this.
    Q_INVOKABLE QColor named(const QString& name, bool isDark) const;

    QColor color(const char* name) const;
    QVariantMap gradient(const char* name) const;

signals:
    void changed();

private:
    ChartColors* chart_;
};

}  // namespace vantorel::kit
