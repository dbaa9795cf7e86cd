#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vantorel::Uninstaller {

// The icon of an installed app's bundle, fitted to the item. Only items on
// screen ask for it, so a long list reads the icons of what it shows.
class InstalledAppIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString bundlePath READ bundlePath WRITE setBundlePath NOTIFY bundlePathChanged)
    // Without a bundle: the system's icon for applications, not nothing.
    Q_PROPERTY(bool showsGenericIcon READ showsGenericIcon WRITE setShowsGenericIcon NOTIFY bundlePathChanged)
    // A soft shadow under the icon, as the icons of a fan cast on each
    // other; the icon then keeps `shadowInset` clear on every side for it.
    Q_PROPERTY(bool castsShadow READ castsShadow WRITE setCastsShadow NOTIFY castsShadowChanged)
    Q_PROPERTY(qreal shadowInset READ shadowInset CONSTANT)
    // Drawn this many times larger than fits, centred, and clipped to the
    // item's rounded square of `cornerRadius` (0: no clip): a tile whose
    // icon body fills it to the edge.
    Q_PROPERTY(qreal iconScale READ iconScale WRITE setIconScale NOTIFY shapeChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY shapeChanged)

public:
    explicit InstalledAppIcon(QQuickItem* parent = nullptr);

    QString bundlePath() const { return bundlePath_; }
    void setBundlePath(const QString& path);
    bool showsGenericIcon() const { return showsGenericIcon_; }
    void setShowsGenericIcon(bool shows);
    bool castsShadow() const { return castsShadow_; }
    void setCastsShadow(bool casts);
    qreal shadowInset() const;
    qreal iconScale() const { return iconScale_; }
    void setIconScale(qreal scale);
    qreal cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(qreal radius);
    void paint(QPainter* painter) override;

signals:
    void bundlePathChanged();
    void castsShadowChanged();
    void shapeChanged();

private:
    void loadIcon();

    QString bundlePath_;
    bool showsGenericIcon_ = false;
    bool castsShadow_ = false;
    qreal iconScale_ = 1;
    qreal cornerRadius_ = 0;
    QImage icon_;
    QImage shadow_;  // made for the size last painted
};

// The shadow an icon casts: its shape in black at `opacity`, blurred over
// `radius` pixels, on a canvas `radius` larger on every side.
QImage appIconShadow(const QImage& icon, int radius, double opacity);

}  // namespace vantorel::Uninstaller
