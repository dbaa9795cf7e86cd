#pragma once

#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeyedListModel.h"
#include "Models/LargeFile.h"
#include "Platform/Clock.h"

namespace vantorel::LargeFiles {

// One large file as a row shows it: its place in the store's list, the
// copies the duplicate index counts (none when nested in a card) and
// whether it is ticked. The file is the view model's own copy, which it
// keeps for as long as a row may point to it and copies again only when the
// store's row changed: a row is a few words, made and moved without
// touching the file. The "last used" phrase is made when the row is drawn.
struct FileRow {
    const LargeFile* file = nullptr;
    // Where a card's copy stands in the store's list (the cards are made
    // anew with each change); -1 in the flat list, whose rows stand where
    // the view model's visible indices say, so that a removal above a row
    // does not write to it. Not part of what the row shows. Beside the
    // pointer, so that a row fills three words, not four: a list change
    // moves 100,000 rows.
    int storeIndex = -1;
    std::optional<int> copyCount;
    bool isNested = false;
    bool isSelected = false;

    // The file's id, and what it is read from.
    std::string_view key() const { return file ? std::string_view(file->id) : std::string_view(); }
    const void* keySource() const { return file; }
    bool operator==(const FileRow& other) const {
        return copyCount == other.copyCount && isNested == other.isNested && isSelected == other.isSelected &&
               (file == other.file || (file && other.file && *file == *other.file));
    }
};
static_assert(sizeof(FileRow) == 24, "a row fills three words");

// One duplicate set as its card shows it: the copies listed, in order.
struct CardRow {
    std::string groupID;
    std::vector<FileRow> members;

    const std::string& key() const { return groupID; }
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

// `clock` tells the "last used" phrase its moment (the shared clock when none).
QVariant fileRowValue(const FileRow& row, int role, const Clock* clock);
QHash<int, QByteArray> fileRowRoleNames();
// Every role of a member row by its name, for a card's nested rows.
QVariantMap fileRowValues(const FileRow& row, const Clock* clock);

// The flat list of the Large Files tab.
class LargeFilesListModel : public KeyedListModel<FileRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the large-files view model")

public:
    explicit LargeFilesListModel(QObject* parent = nullptr) : KeyedListModel(parent) {}

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return fileRowRoleNames(); }
    void setClock(std::shared_ptr<const Clock> clock) { clock_ = std::move(clock); }

private:
    std::shared_ptr<const Clock> clock_;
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
    void setClock(std::shared_ptr<const Clock> clock) { clock_ = std::move(clock); }

private:
    std::shared_ptr<const Clock> clock_;
};

}  // namespace vantorel::LargeFiles
