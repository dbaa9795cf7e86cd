#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace vantorel::kit {

// The icon this application runs under, fitted to the item and clipped to a
// rounded square.
class ApplicationIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)

public:
    explicit ApplicationIcon(QQuickItem* parent = nullptr);

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    void paint(QPainter* painter) override;

signals:
    void cornerRadiusChanged();

private:
    double cornerRadius_ = 4;
};

}  // namespace vantorel::kit
