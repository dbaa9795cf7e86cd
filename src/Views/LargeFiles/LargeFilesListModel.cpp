/*
 * Turns large-file rows and duplicate cards into the values QML delegates read. A plain row
 * answers one role at a time through fileRowValue(); a duplicate card instead hands over its
 * members as a list of maps, built by fileRowValues() from the same function and the same role
 * names. Texts are made anew on each read, with relative dates measured against the model's clock.
 */
#include "LargeFilesListModel.h"

#include "LargeFileRowMetrics.h"
#include "LargeFilesPlan.h"
#include "LargeFileThumbnailService.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/State/QtText.h"

namespace vantorel::LargeFiles {

QVariant fileRowValue(const FileRow& row, int role, const Clock* clock) {
    // A row without a file answers every role with an invalid value, so the cases below can use
    // the file freely.
    if (!row.file) return {};
    const auto& file = *row.file;
    switch (role) {
    case RowIDRole:
        return qtText(file.id);
    case NameRole:
        return qtText(file.displayName());
    case LocationRole:
        return qtText(file.locationLabel);
    case FolderPathRole:
        return qtText(parentFolderPath(file));
    // The wording is relative to the moment of the read, so a shown row keeps its old text until
    // the view reads the role again. A null clock falls back to the shared one.
    case LastUsedRole:
        return qtText(formatLocalized(
            "Last used %@", {relativeDateText(file.lastUsed, clock ? clock->now() : Clock::shared()->now())}));
    case SizeTextRole:
        return qtText(formatBytes(file.sizeBytes));
    case IsSelectedRole:
        return row.isSelected;
    case IsNestedRole:
        return row.isNested;
    case KindBadgeRole:
        // A file without a kind gives an empty string, not an invalid value, so the role stays
        // text for its delegate.
        return file.kind ? qtText(LargeFileKinds::badgeText(*file.kind)) : QString();
    case KindHelpRole:
        return file.kind ? qtText(LargeFileKinds::explanation(*file.kind)) : QString();
    case CopiesTextRole:
    case CopiesHelpRole:
    // The three roles are parts of one badge and are empty together. A nested row gets none,
    // whatever its copyCount.
    case CopiesAccessibilityRole: {
        const auto badge = row.isNested ? std::nullopt : copiesBadge(row.copyCount);
        if (!badge) return QString();
        return qtText(role == CopiesTextRole   ? badge->text
                      : role == CopiesHelpRole ? badge->help
                                               : badge->accessibilityLabel);
    }
    case SyncsWithICloudRole:
        return file.syncsWithICloud;
    case ExtensionLabelRole:
        return qtText(extensionLabel(file));
    case CategorySymbolRole:
        return qtText(std::string(symbolName(file.category)));
    case ThumbnailKeyRole:
        // The key joins the file's id with its last use, so a change in either gives the thumbnail
        // item a new key and makes it load again.
        return qtText(LargeFileThumbnailService::cacheKey(file.id, file.lastUsed));
    case PathRole:
        return qtText(file.id);
    case IsImageRole:
        return file.category == LargeFileCategory::image;
    }
    return {};
}

QHash<int, QByteArray> fileRowRoleNames() {
    // Delegates bind to these names, and fileRowValues() uses them as map keys, so a renamed entry
    // has to change in QML too.
    return {
        {RowIDRole, "rowID"},
        {NameRole, "name"},
        {LocationRole, "location"},
        {FolderPathRole, "folderPath"},
        {LastUsedRole, "lastUsed"},
        {SizeTextRole, "sizeText"},
        {IsSelectedRole, "isSelected"},
        {IsNestedRole, "isNested"},
        {KindBadgeRole, "kindBadge"},
        {KindHelpRole, "kindHelp"},
        {CopiesTextRole, "copiesText"},
        {CopiesHelpRole, "copiesHelp"},
        {CopiesAccessibilityRole, "copiesAccessibility"},
        {SyncsWithICloudRole, "syncsWithICloud"},
        {ExtensionLabelRole, "extensionLabel"},
        {CategorySymbolRole, "categorySymbol"},
        {ThumbnailKeyRole, "thumbnailKey"},
        {PathRole, "path"},
        {IsImageRole, "isImage"},
    };
}

QVariantMap fileRowValues(const FileRow& row, const Clock* clock) {
    QVariantMap values;
    const auto names = fileRowRoleNames();
    // Walking the name table carries a newly named role into the maps by itself; a role handled in
    // fileRowValue() but not named there would be left out.
    for (auto it = names.begin(); it != names.end(); ++it)
        values.insert(QString::fromLatin1(it.value()), fileRowValue(row, it.key(), clock));
    return values;
}

QVariant LargeFilesListModel::data(const QModelIndex& index, int role) const {
    // A valid index has no negative row, so after this check the cast to an unsigned position is
    // sound.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    return fileRowValue(shownRow(static_cast<std::size_t>(index.row())), role, clock_.get());
}

QVariant LargeFileDuplicatesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto& card = shownRow(static_cast<std::size_t>(index.row()));
    const int copies = static_cast<int>(card.members.size());
    switch (role) {
    case GroupIDRole:
        return qtText(card.groupID);
    case TitleRole:
        return qtText(duplicateCardTitle(copies));
    case CopiesRole:
        return copies;
    case CardHeightRole:
        // The height follows from the row height and the number of members, so a card of three
        // copies is sized without building its rows.
        return duplicateCardHeight(LargeFileRowMetrics::contentHeight(), copies);
    case MembersRole: {
        QVariantList members;
        // Each read builds the whole list afresh. The maps are snapshots: a changed member, such
        // as a new selection, shows only once this role is read again.
        for (const auto& member : card.members) members.push_back(fileRowValues(member, clock_.get()));
        return members;
    }
    }
    return {};
}

// Only the card's own roles are named here; the members' names travel as keys inside their maps.
QHash<int, QByteArray> LargeFileDuplicatesModel::roleNames() const {
    return {
        {GroupIDRole, "groupID"},       {TitleRole, "title"},     {CopiesRole, "copies"},
        {CardHeightRole, "cardHeight"}, {MembersRole, "members"},
    };
}

}  // namespace vantorel::LargeFiles
