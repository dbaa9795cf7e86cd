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

public:
    explicit InstalledAppIcon(QQuickItem* parent = nullptr);

    QString bundlePath() const { return bundlePath_; }
    void setBundlePath(const QString& path);
    bool showsGenericIcon() const { return showsGenericIcon_; }
    void setShowsGenericIcon(bool shows);
    void paint(QPainter* painter) override;

signals:
    void bundlePathChanged();

private:
    void loadIcon();

    QString bundlePath_;
    bool showsGenericIcon_ = false;
    QImage icon_;
};

}  // namespace vantorel::Uninstaller
