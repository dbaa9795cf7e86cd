#pragma once

#include <QBrush>
#include <QMetaObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace vantorel::overview {

// The top-left corner of an overview card outside its rounded shape,
// painted with what lies behind the card there (rotate it for the other
// corners). Laid over the card's content it rounds that content off as a
// clip to the card's shape would, with every renderer: the software one
// draws no masks. It follows the card as it scrolls over its backdrop.
class OverviewCardCorner : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    // What lies behind the card: an item filled with its `gradient`
    // (vertical or horizontal) or its `color`. None: the window's colour.
    Q_PROPERTY(QQuickItem* backdrop READ backdrop WRITE setBackdrop NOTIFY backdropChanged)

public:
    explicit OverviewCardCorner(QQuickItem* parent = nullptr);

    double radius() const { return radius_; }
    void setRadius(double radius);
    QQuickItem* backdrop() const { return backdrop_; }
    void setBackdrop(QQuickItem* backdrop);

    // The backdrop's paint in this item's coordinates.
    QBrush backdropBrush() const;

    void paint(QPainter* painter) override;

signals:
    void radiusChanged();
    void backdropChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    // Repaints when what lies behind the corner has moved or changed.
    void followBackdrop();

    double radius_ = 0;
    QPointer<QQuickItem> backdrop_;
    QBrush painted_;
    QMetaObject::Connection frames_;
};

}  // namespace vantorel::overview
