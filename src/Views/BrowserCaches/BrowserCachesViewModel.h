#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "Services/Junk/BrowserCacheCleaner.h"
#include "Services/Store/KestroStore.h"
#include "Services/Store/RowListModel.h"

namespace vantorel {

namespace BrowserCaches {
// One cache folder as a row lists it: where it is and, once measured, what
// it holds (none when it could not be measured).
struct BrowserFolder {
    std::filesystem::path path;
    bool isMeasured = false;
    std::optional<int64_t> bytes;
    bool operator==(const BrowserFolder&) const = default;
};

// One browser row: the browser, whether its box is ticked, and its folders
// in the entry's order.
struct BrowserRow {
    BrowserCacheEntry entry;
    bool isSelected = false;
    std::vector<BrowserFolder> folders;
    bool operator==(const BrowserRow&) const = default;
};
}  // namespace BrowserCaches

template <>
inline std::string rowID<BrowserCaches::BrowserRow>(const BrowserCaches::BrowserRow& row) {
    return row.entry.id;
}

namespace BrowserCaches {

class BrowserListModel : public RowListModel<BrowserRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the browser caches view model")
public:
    enum Role {
        RowIdRole = StoreListModel::RowIdRole,
        TitleRole = StoreListModel::TitleRole,
        SizeBytesRole = StoreListModel::SizeBytesRole,
        CaptionRole,
        HasFoldersRole,
        IsSelectedRole,
        ApplicationPathRole,
        // Each folder's "path" (abbreviated against the home folder) and
        // "size" ("1.2 MB", "Measuring…", or empty when it cannot be told).
        FoldersRole
    };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

protected:
    QVariant field(const BrowserRow& row, int role) const override;
};

// One entry per browser program, in the order met: entries of one program
// (its application and its desktop entry) become one, holding the folders
// of both.
std::vector<BrowserCacheEntry> onePerProgram(std::vector<BrowserCacheEntry> entries);

// "1 cache folder", "3 cache folders", or the note for a browser without any.
std::string folderCaption(std::size_t folderCount);

// What a folder's line says of its size.
std::string folderSizeText(const BrowserFolder& folder);

// The Browser Caches page: the installed browsers with their cache folders,
// the ticked ones, the confirmation and what the store's browser cleanup
// reports. The browser list and the selection are the page's own and start
// fresh on each visit; the cleanup, its result line and its receipt live in
// the store, so a page built again mid-clean still shows them.
class BrowserCachesViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* store READ store WRITE setStoreObject NOTIFY storeChanged)
    Q_PROPERTY(vantorel::BrowserCaches::BrowserListModel* browsers READ browsers CONSTANT)
    Q_PROPERTY(bool hasBrowsers READ hasBrowsers NOTIFY browsersChanged)
    // True until the installed browsers have been read once: the page shows
    // that it is looking, never "none found", until then.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY browsersChanged)
    Q_PROPERTY(bool hasEligible READ hasEligible NOTIFY browsersChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY browsersChanged)
    Q_PROPERTY(bool isConfirming READ isConfirming NOTIFY confirmationChanged)
    Q_PROPERTY(QString confirmationMessage READ confirmationMessage NOTIFY confirmationChanged)
    // The browsers the confirmation is about, one card each.
    Q_PROPERTY(vantorel::BrowserCaches::BrowserListModel* pendingBrowsers READ pendingBrowsers CONSTANT)
    Q_PROPERTY(bool isCleaning READ isCleaning NOTIFY cleanupChanged)
    Q_PROPERTY(QString message READ message NOTIFY cleanupChanged)
    Q_PROPERTY(bool hasReceipt READ hasReceipt NOTIFY cleanupChanged)
    Q_PROPERTY(QStringList receiptLines READ receiptLines NOTIFY cleanupChanged)
    Q_PROPERTY(QStringList receiptLineKinds READ receiptLineKinds NOTIFY cleanupChanged)
    Q_PROPERTY(QString receiptHeading READ receiptHeading CONSTANT)

public:
    using BrowserSource = std::function<std::vector<BrowserCacheEntry>()>;
    // What one folder holds; none when it cannot be measured. Runs on a
    // worker thread.
    using FolderMeasure = std::function<std::optional<int64_t>(const std::filesystem::path&)>;

    explicit BrowserCachesViewModel(QObject* parent = nullptr);

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    // QML hands the store over as a plain object.
    void setStoreObject(QObject* store) { setStore(qobject_cast<KestroStore*>(store)); }
    // Tests list their own browsers; the installed browsers otherwise.
    void setBrowserSource(BrowserSource source) { source_ = std::move(source); }
    // Tests measure their own way; the folders are walked otherwise.
    void setFolderMeasure(FolderMeasure measure) { measure_ = std::move(measure); }
    // True while a read of the rows' folders is still measuring them.
    bool isMeasuring() const { return measuring_; }

    BrowserListModel* browsers() { return &rows_; }
    BrowserListModel* pendingBrowsers() { return &pendingRows_; }
    bool hasBrowsers() const { return !rows_.rows().empty(); }
    bool isLoading() const { return !hasRead_; }
    bool hasEligible() const;
    bool hasSelection() const { return !selected_.empty(); }
    bool isConfirming() const { return confirming_; }
    QString confirmationMessage() const;
    const std::vector<BrowserCacheEntry>& pending() const { return pending_; }
    const std::set<std::string>& selected() const { return selected_; }

    bool isCleaning() const;
    QString message() const;
    bool hasReceipt() const;
    // The receipt's figures, one line each: moved (with the size when the
    // cleaner measured it), then failed and skipped when there were any.
    QStringList receiptLines() const;
    // How the receipt sheet sets each line: "movedBytes" or "movedCount"
    // for the first, then "failed", "skipped".
    QStringList receiptLineKinds() const;
    QString receiptHeading() const;

    // Reads the installed browsers again and keeps only ticks of browsers
    // that still have cache folders. Nothing is ticked by itself.
    Q_INVOKABLE void refresh();
    // The page's first read, on a worker: reading the desktop's applications
    // takes a while, and the page meanwhile shows that it is looking. A
    // refresh that answers first wins.
    Q_INVOKABLE void load();
    Q_INVOKABLE void setSelected(int row, bool isSelected);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();
    // Opens the confirmation for the ticked browsers, or for one row; an
    // empty list opens nothing.
    Q_INVOKABLE void reviewSelected();
    Q_INVOKABLE void reviewRow(int row);
    // Any dismissal keeps the pending browsers as they were.
    Q_INVOKABLE void dismissConfirmation();
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void dismissReceipt();

signals:
    void storeChanged();
    void browsersChanged();
    void confirmationChanged();
    void cleanupChanged();

private:
    // Each line of the receipt with its kind, in the order shown.
    std::vector<std::pair<QString, QString>> receiptEntries() const;
    void review(std::vector<BrowserCacheEntry> entries);
    void showRows(const std::vector<BrowserCacheEntry>& entries);
    BrowserRow rowOf(const BrowserCacheEntry& entry, bool isSelected) const;
    // Rows read again: what their folders held before no longer counts, and
    // every folder is measured again, on a worker.
    void showRead(const std::vector<BrowserCacheEntry>& entries);
    void measureFolders();
    void showPending();
    std::vector<BrowserCacheEntry> shownEntries() const;
    void onCleanupChanged();
    const std::optional<CleanupReceipt>& receipt() const;

    QPointer<KestroStore> store_;
    QMetaObject::Connection cleanupConnection_;
    BrowserSource source_;
    FolderMeasure measure_;
    // By folder: what it held when last measured; absent while measured.
    std::map<std::filesystem::path, std::optional<int64_t>> sizes_;
    int measureGeneration_ = 0;
    bool measuring_ = false;
    BrowserListModel rows_;
    BrowserListModel pendingRows_;
    std::set<std::string> selected_;
    std::vector<BrowserCacheEntry> pending_;
    bool confirming_ = false;
    bool wasCleaning_ = false;
    bool hasRead_ = false;
    bool isReading_ = false;
};

}  // namespace BrowserCaches
}  // namespace vantorel
