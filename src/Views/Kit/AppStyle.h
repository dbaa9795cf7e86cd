#pragma once

#include <QFont>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "Theme/Typography.h"

class QQmlEngine;
class QJSEngine;

namespace vantorel::kit {

// The text styles for QML (`font: AppStyle.body`) and their variants.
class AppStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QFont display READ display CONSTANT)
    Q_PROPERTY(QFont displaySmall READ displaySmall CONSTANT)
    Q_PROPERTY(QFont title READ title CONSTANT)
    Q_PROPERTY(QFont pageTitle READ pageTitle CONSTANT)
    Q_PROPERTY(QFont sectionTitle READ sectionTitle CONSTANT)
    Q_PROPERTY(QFont headline READ headline CONSTANT)
    Q_PROPERTY(QFont body READ body CONSTANT)
    Q_PROPERTY(QFont rowTitle READ rowTitle CONSTANT)
    Q_PROPERTY(QFont callout READ callout CONSTANT)
    Q_PROPERTY(QFont metadata READ metadata CONSTANT)
    Q_PROPERTY(QFont metadataEmphasis READ metadataEmphasis CONSTANT)
    Q_PROPERTY(QFont micro READ micro CONSTANT)
    Q_PROPERTY(QFont iconLabel READ iconLabel CONSTANT)

public:
    using QObject::QObject;
    static AppStyle* create(QQmlEngine*, QJSEngine*) { return new AppStyle; }

    // The style of that name; an unknown name gives `body`.
    Q_INVOKABLE QFont font(const QString& name) const;
    // The same font with another weight (Font.DemiBold, Font.Medium, ...).
    Q_INVOKABLE QFont weight(const QFont& font, int weight) const;
    // The same size and weight in the rounded design: the style of figures.
    Q_INVOKABLE QFont numbers(const QFont& font) const;
    Q_INVOKABLE QFont monospaced(const QFont& font) const;

    // `text` as rich text whose figures are set in the rounded design; the
    // rest keeps the font of the Text that shows it.
    Q_INVOKABLE QString figuresHtml(const QString& text) const;
    // The runs of `text` as [{text, isFigure}].
    Q_INVOKABLE QVariantList figureRuns(const QString& text) const;

    Q_INVOKABLE double iconTileRadius(double size) const { return theme::iconTileCornerRadius(size); }

    QFont display() const { return font(QStringLiteral("display")); }
    QFont displaySmall() const { return font(QStringLiteral("displaySmall")); }
    QFont title() const { return font(QStringLiteral("title")); }
    QFont pageTitle() const { return font(QStringLiteral("pageTitle")); }
    QFont sectionTitle() const { return font(QStringLiteral("sectionTitle")); }
    QFont headline() const { return font(QStringLiteral("headline")); }
    QFont body() const { return font(QStringLiteral("body")); }
    QFont rowTitle() const { return font(QStringLiteral("rowTitle")); }
    QFont callout() const { return font(QStringLiteral("callout")); }
    QFont metadata() const { return font(QStringLiteral("metadata")); }
    QFont metadataEmphasis() const { return font(QStringLiteral("metadataEmphasis")); }
    QFont micro() const { return font(QStringLiteral("micro")); }
    QFont iconLabel() const { return font(QStringLiteral("iconLabel")); }
};

}  // namespace vantorel::kit
