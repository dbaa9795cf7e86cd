#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

#include "Models/CacheItem.h"
#include "Models/DeveloperFindings.h"

#include "Services/Cleaning/DeletionConfirmation.h"
#include "Services/Store/RowListModel.h"

namespace vantorel::Cleanup {

// The entries of the delete confirmation sheet's list, top to bottom:
// section headers, notes and candidate cards.
class DeletionSheetItems : public StoreListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The sheet's model fills it")

public:
    enum Role {
        KindRole = SizeBytesRole + 1,
        TextRole,
        TitleRole,
        LocationRole,
        ReinstallCommandRole,
        SizeTextRole,
        LevelRole,
        ExplanationRole,
        ShowsExplanationRole,
        // What the card's leading icon shows (AdaptiveBrandIconImage.source).
        IconSourceRole,
    };
    Q_ENUM(Role)

    using StoreListModel::StoreListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // `icons` holds one icon source per candidate; a missing one shows the
    // folder symbol.
    void show(std::optional<DeletionConfirmation> sheet, std::vector<QVariant> icons = {});

private:
    std::optional<DeletionConfirmation> sheet_;
    std::vector<DeletionConfirmation::Item> items_;
    std::vector<QVariant> icons_;
    // Per entry; empty for all but cards.
    std::vector<std::string> locations_;
};

// The icon of each candidate's card, as its row shows it: the finding or
// developer tool whose folders hold the candidate's path, carried as it is
// (the brand icon service resolves it), or none.
std::vector<QVariant> cardIconSources(const DeletionConfirmation::Candidates& candidates,
                                      const std::vector<CacheItem>& cacheItems, const std::vector<DevTool>& devTools);

// The location line of each candidate card. Cards whose title and short
// location would read alike (one cache in two browser profiles) show their
// folders' paths instead, so no two cards look the same.
std::vector<std::string> distinctCardLocations(const DeletionConfirmation& sheet,
                                               const std::vector<DeletionConfirmation::Item>& items);

// The delete confirmation sheet's texts and list for the candidates it was
// opened with; the QML lays them out.
class DeletionSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The window's presenter opens the sheet")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool showsElevatedRiskLayout READ showsElevatedRiskLayout NOTIFY changed)
    Q_PROPERTY(QString elevatedTitle READ elevatedTitle CONSTANT)
    Q_PROPERTY(QString elevatedMessage READ elevatedMessage CONSTANT)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY changed)
    Q_PROPERTY(QString sizeLine READ sizeLine NOTIFY changed)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY changed)
    Q_PROPERTY(int minimumWidth READ minimumWidth CONSTANT)
    Q_PROPERTY(int minimumHeight READ minimumHeight NOTIFY changed)
    Q_PROPERTY(vantorel::Cleanup::DeletionSheetItems* items READ items CONSTANT)

public:
    explicit DeletionSheetModel(QObject* parent = nullptr);

    void show(DeletionConfirmation sheet, std::vector<QVariant> icons = {});
    const DeletionConfirmation& sheet() const { return sheet_; }

    QString title() const;
    QString message() const;
    bool showsElevatedRiskLayout() const { return sheet_.showsElevatedRiskLayout(); }
    QString elevatedTitle() const;
    QString elevatedMessage() const;
    QString confirmTitle() const;
    QString sizeLine() const;
    int itemCount() const { return sheet_.itemCount(); }
    int minimumWidth() const { return DeletionConfirmation::minimumWidth; }
    int minimumHeight() const { return sheet_.layoutMinimumHeight(); }
    DeletionSheetItems* items() { return &items_; }

signals:
    void changed();

private:
    DeletionConfirmation sheet_{{}, {}};
    DeletionSheetItems items_;
};

}  // namespace vantorel::Cleanup
