#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "LargeFileThumbnailService.h"

namespace vantorel::LargeFiles {

// The square at the left of a large-file row: the file's thumbnail once the
// service has one, else the type icon of its kind when the icon theme has
// one. The row draws the category symbol and extension badge beneath while
// neither is shown. A request belongs to the item: it is cancelled when the
// item goes away or its key changes.
class LargeFileThumbnail : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY sourceChanged)
    Q_PROPERTY(QString cacheKey READ cacheKey WRITE setCacheKey NOTIFY sourceChanged)
    Q_PROPERTY(bool isImage READ isImage WRITE setIsImage NOTIFY sourceChanged)
    Q_PROPERTY(double pointSize READ pointSize WRITE setPointSize NOTIFY sourceChanged)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY sourceChanged)
    Q_PROPERTY(QColor borderColor MEMBER borderColor_ NOTIFY sourceChanged)
    Q_PROPERTY(bool hasThumbnail READ hasThumbnail NOTIFY imageChanged)
    Q_PROPERTY(bool hasTypeIcon READ hasTypeIcon NOTIFY imageChanged)
    // False when the thumbnail came from the cache: it shows without a fade.
    Q_PROPERTY(bool fadesIn READ fadesIn NOTIFY imageChanged)

public:
    // The theme's icon for a file's type at `side` pixels; null for none.
    using TypeIconLookup = std::function<QImage(const QString& path, int side)>;
    static void setTypeIconLookup(TypeIconLookup lookup);
    static QImage themeTypeIcon(const QString& path, int side);

    explicit LargeFileThumbnail(QQuickItem* parent = nullptr);
    ~LargeFileThumbnail() override;

    QString path() const { return path_; }
    void setPath(const QString& path);
    QString cacheKey() const { return cacheKey_; }
    void setCacheKey(const QString& key);
    bool isImage() const { return isImage_; }
    void setIsImage(bool isImage);
    double pointSize() const { return pointSize_; }
    void setPointSize(double size);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    bool hasThumbnail() const { return !thumbnail_.isNull(); }
    bool hasTypeIcon() const { return !typeIcon_.isNull(); }
    bool fadesIn() const { return fadesIn_; }

    void paint(QPainter* painter) override;

    // Tests hand a service of their own.
    void setService(LargeFileThumbnailService* service) { service_ = service; }

signals:
    void sourceChanged();
    void imageChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void reload();
    void cancelPending();

    LargeFileThumbnailService* service_ = nullptr;
    QString path_;
    QString cacheKey_;
    bool isImage_ = false;
    double pointSize_ = 28;
    double cornerRadius_ = 6;
    QColor borderColor_;
    QImage thumbnail_;
    QImage typeIcon_;
    bool fadesIn_ = true;
    bool complete_ = false;
    std::optional<LargeFileThumbnailService::Ticket> ticket_;
};

}  // namespace vantorel::LargeFiles
