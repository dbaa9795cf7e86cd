#include "DeletionSheetModel.h"

#include "Utilities/Formatting.h"
#include "Utilities/State/QtText.h"

namespace vantorel::Cleanup {

namespace {

QString kindName(DeletionConfirmation::Item::Kind kind) {
    switch (kind) {
    case DeletionConfirmation::Item::Kind::sectionHeader:
        return QStringLiteral("sectionHeader");
    case DeletionConfirmation::Item::Kind::note:
        return QStringLiteral("note");
    case DeletionConfirmation::Item::Kind::warningNote:
        return QStringLiteral("warningNote");
    case DeletionConfirmation::Item::Kind::card:
        return QStringLiteral("card");
    }
    return {};
}

}  // namespace

// ---- The list --------------------------------------------------------------

int DeletionSheetItems::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant DeletionSheetItems::data(const QModelIndex& index, int role) const {
    if (!sheet_ || !index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const auto& item = items_[static_cast<std::size_t>(index.row())];
    if (role == KindRole) return kindName(item.kind);
    if (role == TextRole) return qtText(item.text);
    if (role == ShowsExplanationRole) return item.showsExplanation;
    if (role < TitleRole || role > ExplanationRole) return {};
    if (item.kind != DeletionConfirmation::Item::Kind::card) return QString();
    const auto& candidate = sheet_->candidates()[static_cast<std::size_t>(item.candidate)];
    switch (role) {
    case TitleRole:
        return qtText(candidate.title);
    case LocationRole:
        return qtText(sheet_->locationLabel(item.candidate));
    case ReinstallCommandRole:
        return qtText(candidate.reinstallCommand.value_or(std::string()));
    case SizeTextRole:
        return qtText(formatBytes(candidate.sizeBytes));
    case LevelRole:
        return qtText(std::string(rawValue(candidate.safetyInfo.level)));
    case ExplanationRole:
        return qtText(candidate.safetyInfo.explanation);
    default:
        return {};
    }
}

void DeletionSheetItems::show(std::optional<DeletionConfirmation> sheet) {
    beginResetModel();
    sheet_ = std::move(sheet);
    items_ = sheet_ ? sheet_->items() : std::vector<DeletionConfirmation::Item>{};
    endResetModel();
    emit countChanged();
}

// ---- The sheet -------------------------------------------------------------

DeletionSheetModel::DeletionSheetModel(QObject* parent) : QObject(parent), items_(this) {}

void DeletionSheetModel::show(DeletionConfirmation sheet) {
    sheet_ = std::move(sheet);
    items_.show(sheet_);
    emit changed();
}

QString DeletionSheetModel::title() const {
    return qtText(sheet_.title());
}

QString DeletionSheetModel::message() const {
    return qtText(sheet_.message());
}

QString DeletionSheetModel::elevatedTitle() const {
    return qtText(DeletionConfirmation::elevatedTitle());
}

QString DeletionSheetModel::elevatedMessage() const {
    return qtText(DeletionConfirmation::elevatedMessage());
}

QString DeletionSheetModel::confirmTitle() const {
    return qtText(sheet_.confirmTitle());
}

QString DeletionSheetModel::sizeLine() const {
    return qtText(sheet_.sizeLine());
}

}  // namespace vantorel::Cleanup
