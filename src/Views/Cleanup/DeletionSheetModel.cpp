/*
 * Turns one DeletionConfirmation into texts and list rows that QML can bind to. The sheet model
 * keeps the confirmation and passes a copy to its list, which derives its rows and location lines
 * from that copy within a single model reset. Two index spaces meet here: icons follow the order
 * of the candidates, while items and locations follow the order of the rows, and a card row
 * reaches its candidate through the item's own index.
 */
#include "DeletionSheetModel.h"

#include <map>
#include <unordered_map>
#include <utility>

#include "Utilities/Formatting.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/State/QtText.h"
#include "Views/Kit/AdaptiveBrandIconImage.h"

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

std::vector<QVariant> cardIconSources(const DeletionConfirmation::Candidates& candidates,
                                      const std::vector<CacheItem>& cacheItems, const std::vector<DevTool>& devTools) {
    std::unordered_map<std::string, QVariant> byPath;
    // try_emplace keeps the first entry for a path, so a cache item wins over a developer tool
    // that lists the same path, and an earlier item wins over a later one.
    for (const auto& item : cacheItems)
        for (const auto& path : item.standardizedPaths()) byPath.try_emplace(path, QVariant::fromValue(item));
    for (const auto& tool : devTools)
        for (const auto& path : tool.standardizedPaths) byPath.try_emplace(path, QVariant::fromValue(tool));
    std::vector<QVariant> icons;
    icons.reserve(candidates.size());
    for (const auto& candidate : candidates) {
        // The lookup needs the whole standardized path to be equal. A candidate deeper inside a
        // listed folder finds nothing.
        const auto found = byPath.find(standardizedPath(candidate.path));
        // An empty QVariant is pushed when nothing matches, because the list finds icons by
        // candidate index and a skipped entry would shift the icons after it.
        icons.push_back(found == byPath.end() ? QVariant() : found->second);
    }
    return icons;
}

std::vector<std::string> distinctCardLocations(const DeletionConfirmation& sheet,
                                               const std::vector<DeletionConfirmation::Item>& items) {
    using Kind = DeletionConfirmation::Item::Kind;
    std::vector<std::string> locations(items.size());
    // Counts the cards per title and short location. This takes a full pass of its own, since the
    // first of two equal cards can't be known as a duplicate until the second is counted. Two
    // cards with the same pair give 2, and the next loop then switches both to their paths.
    std::map<std::pair<std::string, std::string>, int> alike;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (items[k].kind != Kind::card) continue;
        locations[k] = sheet.locationLabel(items[k].candidate);
        ++alike[{sheet.candidates()[static_cast<std::size_t>(items[k].candidate)].title, locations[k]}];
    }
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (items[k].kind != Kind::card) continue;
        const auto& candidate = sheet.candidates()[static_cast<std::size_t>(items[k].candidate)];
        if (alike[{candidate.title, locations[k]}] > 1) locations[k] = displayDirectoryPath(candidate.path);
    }
    return locations;
}

// ---- The list --------------------------------------------------------------

int DeletionSheetItems::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant DeletionSheetItems::data(const QModelIndex& index, int role) const {
    if (!sheet_ || !index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    // From here on sheet_ holds a value and the row is within items_, which the card roles below
    // rely on.
    const auto& item = items_[static_cast<std::size_t>(index.row())];
    if (role == KindRole) return kindName(item.kind);
    if (role == TextRole) return qtText(item.text);
    if (role == ShowsExplanationRole) return item.showsExplanation;
    if (role == IconSourceRole) {
        if (item.kind != DeletionConfirmation::Item::Kind::card) return QString();
        const auto at = static_cast<std::size_t>(item.candidate);
        // The icon list may be shorter than the candidates or hold empty entries. Both cases fall
        // back to the folder symbol.
        return at < icons_.size() && icons_[at].isValid() ? icons_[at] : QVariant(QStringLiteral("folder"));
    }
    // This range test relies on the order of the Role enum: roles from TitleRole to
    // ExplanationRole that were not answered above need a card. A new card role has to be declared
    // between those two to reach the switch.
    if (role < TitleRole || role > ExplanationRole) return {};
    if (item.kind != DeletionConfirmation::Item::Kind::card) return QString();
    const auto& candidate = sheet_->candidates()[static_cast<std::size_t>(item.candidate)];
    switch (role) {
    case TitleRole:
        return qtText(candidate.title);
    case LocationRole:
        return qtText(locations_[static_cast<std::size_t>(index.row())]);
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

void DeletionSheetItems::show(std::optional<DeletionConfirmation> sheet, std::vector<QVariant> icons) {
    beginResetModel();
    // The order matters: the items come from the stored sheet, and the locations need both.
    // Everything changes between the two reset calls, so views never see rows of one sheet with
    // the locations of another.
    sheet_ = std::move(sheet);
    icons_ = std::move(icons);
    items_ = sheet_ ? sheet_->items() : std::vector<DeletionConfirmation::Item>{};
    locations_ = sheet_ ? distinctCardLocations(*sheet_, items_) : std::vector<std::string>{};
    endResetModel();
    emit countChanged();
}

// ---- The sheet -------------------------------------------------------------

DeletionSheetModel::DeletionSheetModel(QObject* parent) : QObject(parent), items_(this) {}

void DeletionSheetModel::show(DeletionConfirmation sheet, std::vector<QVariant> icons) {
    sheet_ = std::move(sheet);
    // The list is filled before changed() is emitted, so a handler that reads it already finds the
    // new rows.
    items_.show(sheet_, std::move(icons));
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
