#pragma once

#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <string>
#include <vector>

#include "KeyedListModel.h"
#include "Models/LargeFile.h"

namespace vantorel::LargeFiles {

// One large file as a row shows it: its place in the store's list, the
// copies the duplicate index counts (none when nested in a card), whether
// it is ticked, and the "last used" phrase of this drawing.
struct FileRow {
    std::string key;  // the file's id
    // Where the file stood in the store's list when drawn. Not part of what
    // the row shows: a row moving up after a removal above it is no change.
    int storeIndex = -1;
    LargeFile file;
    std::optional<int> copyCount;
    bool isNested = false;
    bool isSelected = false;
    std::string lastUsedText;

    bool operator==(const FileRow& other) const {
        return key == other.key && file == other.file && copyCount == other.copyCount && isNested == other.isNested &&
               isSelected == other.isSelected && lastUsedText == other.lastUsedText;
    }
};

// One duplicate set as its card shows it: the copies listed, in order.
struct CardRow {
    std::string key;  // the set's id
    std::vector<FileRow> members;

    bool operator==(const CardRow&) const = default;
};

// The roles of a file row, shared by the flat list and a card's members.
enum LargeFileRowRole {
    RowIDRole = Qt::UserRole + 1,
    NameRole,
    LocationRole,
    FolderPathRole,
    LastUsedRole,
    SizeTextRole,
    IsSelectedRole,
    IsNestedRole,
    KindBadgeRole,
    KindHelpRole,
    CopiesTextRole,
    CopiesHelpRole,
    CopiesAccessibilityRole,
    SyncsWithICloudRole,
    ExtensionLabelRole,
    CategorySymbolRole,
    ThumbnailKeyRole,
    PathRole,
    IsImageRole,
};

QVariant fileRowValue(const FileRow& row, int role);
QHash<int, QByteArray> fileRowRoleNames();
// Every role of a member row by its name, for a card's nested rows.
QVariantMap fileRowValues(const FileRow& row);

// The flat list of the Large Files tab.
class LargeFilesListModel : public KeyedListModel<FileRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the large-files view model")

public:
    explicit LargeFilesListModel(QObject* parent = nullptr) : KeyedListModel(parent) {}

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return fileRowRoleNames(); }
};

// The duplicate set cards of the tab's grouped list.
class LargeFileDuplicatesModel : public KeyedListModel<CardRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the large-files view model")

public:
    enum Role { GroupIDRole = Qt::UserRole + 1, TitleRole, CopiesRole, CardHeightRole, MembersRole };
    Q_ENUM(Role)

    explicit LargeFileDuplicatesModel(QObject* parent = nullptr) : KeyedListModel(parent) {}

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

}  // namespace vantorel::LargeFiles
