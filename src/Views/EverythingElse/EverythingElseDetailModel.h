#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

#include "Services/EverythingElse/EverythingElseFolderHint.h"
#include "Services/EverythingElse/EverythingElseSection.h"
#include "Views/EverythingElse/EverythingElseMap.h"
#include "Views/EverythingElse/EverythingElsePageModel.h"

namespace vantorel::everythingElse {

struct DetailSmallerRow {
    QString name;
    QString sizeText;
    QString location;
    std::string path;
    bool operator==(const DetailSmallerRow&) const = default;
};

// What the panel of one opened tile shows.
struct DetailContent {
    QString title;
    QString sizeText;
    QString colorName;
    QString badge;  // empty: no badge
    QString badgeHelp;
    QString note;
    QString bucketName;
    QString bucketExplanation;
    bool showsWhy = false;
    QString whyText;
    bool showsFinder = false;
    QString adviceTitle;  // empty: no advice button
    bool showsOpenTrash = false;
    std::vector<DetailSmallerRow> smallerRows;
    QString moreText;  // empty: no "and … more" line

    static constexpr size_t smallerRowLimit = 6;

    bool operator==(const DetailContent&) const = default;
};

// `item` none: the whole group. `hint`: the store's advice for a folder.
DetailContent detailContent(const EverythingElseBreakdown& breakdown, EverythingElseGroup group,
                            const EverythingElseItem* item, const std::optional<EverythingElseFolderHint>& hint,
                            bool trashIsReadable);

// The item of a breakdown with the given tile id.
std::optional<EverythingElseItem> itemWithID(const EverythingElseBreakdown& breakdown, const std::string& id);

// The panel of the open tile: its texts, the folded "why", and its actions,
// which reveal, open the Trash or carry out the advice. Removes nothing.
class EverythingElseDetailModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantorel::everythingElse::EverythingElsePageModel* page READ page WRITE setPage NOTIFY changed)
    Q_PROPERTY(QString tileID READ tileID WRITE setTileID NOTIFY changed)
    // The map the tile is on: its tile's item is the one shown. Without a
    // map the item is looked up in the page's breakdown.
    Q_PROPERTY(vantorel::everythingElse::EverythingElseMap* map READ map WRITE setMap NOTIFY changed)
    Q_PROPERTY(bool isValid READ isValid NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
    Q_PROPERTY(QString colorName READ colorName NOTIFY changed)
    Q_PROPERTY(QString badge READ badge NOTIFY changed)
    Q_PROPERTY(QString badgeHelp READ badgeHelp NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(QString bucketName READ bucketName NOTIFY changed)
    Q_PROPERTY(QString bucketExplanation READ bucketExplanation NOTIFY changed)
    Q_PROPERTY(bool showsWhy READ showsWhy NOTIFY changed)
    Q_PROPERTY(bool isShowingWhy READ isShowingWhy WRITE setIsShowingWhy NOTIFY isShowingWhyChanged)
    Q_PROPERTY(QString whyText READ whyText NOTIFY changed)
    Q_PROPERTY(bool showsFinder READ showsFinder NOTIFY changed)
    Q_PROPERTY(QString adviceTitle READ adviceTitle NOTIFY changed)
    Q_PROPERTY(bool showsOpenTrash READ showsOpenTrash NOTIFY changed)
    // {name, sizeText, location}
    Q_PROPERTY(QVariantList smallerRows READ smallerRows NOTIFY changed)
    // The most rows a roll-up lists: the panel keeps that many, made once.
    Q_PROPERTY(int smallerRowLimit READ smallerRowLimit CONSTANT)
    Q_PROPERTY(QString moreText READ moreText NOTIFY changed)

public:
    explicit EverythingElseDetailModel(QObject* parent = nullptr);

    EverythingElsePageModel* page() const { return page_; }
    void setPage(EverythingElsePageModel* page);
    QString tileID() const { return tileID_; }
    void setTileID(const QString& id);
    EverythingElseMap* map() const { return map_; }
    void setMap(EverythingElseMap* map);

    bool isValid() const { return item_.has_value(); }
    QString title() const { return content_.title; }
    QString sizeText() const { return content_.sizeText; }
    QString colorName() const { return content_.colorName; }
    QString badge() const { return content_.badge; }
    QString badgeHelp() const { return content_.badgeHelp; }
    QString note() const { return content_.note; }
    QString bucketName() const { return content_.bucketName; }
    QString bucketExplanation() const { return content_.bucketExplanation; }
    bool showsWhy() const { return content_.showsWhy; }
    bool isShowingWhy() const { return isShowingWhy_; }
    void setIsShowingWhy(bool showing);
    QString whyText() const { return content_.whyText; }
    bool showsFinder() const { return content_.showsFinder; }
    QString adviceTitle() const { return content_.adviceTitle; }
    bool showsOpenTrash() const { return content_.showsOpenTrash; }
    QVariantList smallerRows() const { return smallerRows_; }
    static int smallerRowLimit() { return int(DetailContent::smallerRowLimit); }
    QString moreText() const { return content_.moreText; }
    const DetailContent& content() const { return content_; }

    Q_INVOKABLE void showInFinder();
    Q_INVOKABLE void performAdvice();
    Q_INVOKABLE void openTrash();
    Q_INVOKABLE void showSmallerInFinder(int row);

signals:
    void changed();
    void isShowingWhyChanged();

private:
    // Tells the panel only what changed: a store's burst or another layout
    // that leaves the open tile's texts alone redraws nothing.
    void rebuild(bool announce = false);
    std::optional<EverythingElseFolderHint> hint() const;

    QPointer<EverythingElsePageModel> page_;
    QPointer<EverythingElseMap> map_;
    QString tileID_;
    std::optional<EverythingElseItem> item_;
    DetailContent content_;
    QVariantList smallerRows_;
    bool isShowingWhy_ = false;
};

}  // namespace vantorel::everythingElse
