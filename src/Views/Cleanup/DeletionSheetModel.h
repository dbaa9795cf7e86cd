#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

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
    };
    Q_ENUM(Role)

    using StoreListModel::StoreListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void show(std::optional<DeletionConfirmation> sheet);

private:
    std::optional<DeletionConfirmation> sheet_;
    std::vector<DeletionConfirmation::Item> items_;
};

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

    void show(DeletionConfirmation sheet);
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
