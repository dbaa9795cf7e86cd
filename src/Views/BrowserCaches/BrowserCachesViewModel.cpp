/*
 * Lists browsers with their cache folders, measures those folders on a worker, and leads the user
 * from ticking through review to a clean by the store. A read, from refresh or from load's worker,
 * ends in showRead, which drops the old sizes, shows the rows at once and starts a measurement
 * that redraws them when it ends. Rows are rebuilt from their entries, the ticked ids and the
 * sizes by folder, so a change to ticks or sizes is followed by showRows. A clean starts with
 * review, which fills the pending list; confirm hands that list over, and the store's signal
 * brings the result back.
 */
#include "BrowserCachesViewModel.h"

#include <algorithm>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrent>

#include "Utilities/FolderSizing.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/State/QtText.h"

namespace vantorel::BrowserCaches {
namespace {

// "1 cache folder", "3 cache folders": the text of one, or of many.
std::string counted(long long count, const char* one, const char* many) {
    // Only 1 picks the singular text; 0 takes the plural one, as does any larger count.
    return formatLocalized(count == 1 ? one : many, {count});
}

// Both texts must place the count before the size, because the arguments are passed in that order.
std::string counted(long long count, const char* one, const char* many, const std::string& size) {
    return formatLocalized(count == 1 ? one : many, {count, size});
}

}  // namespace

// Zero is answered before counting, since counted would turn it into an ordinary plural caption.
std::string folderCaption(std::size_t folderCount) {
    if (folderCount == 0) return localized("No accessible cache folders found");
    return counted(static_cast<long long>(folderCount), "%lld cache folder", "%lld cache folders");
}

// A folder still waiting reads "Measuring…", while one that was measured without a result is left
// blank. A measured size of 0 is a result, so it is formatted.
std::string folderSizeText(const BrowserFolder& folder) {
    if (!folder.isMeasured) return localized("Measuring…");
    return folder.bytes ? formatBytes(*folder.bytes) : std::string();
}

std::vector<BrowserCacheEntry> onePerProgram(std::vector<BrowserCacheEntry> entries) {
    // A browser installed once can be found twice, by its application and
    // by its desktop entry, under two ids but by one name, which the user
    // could not tell apart anyway. Channels of a browser go by names of
    // their own ("Google Chrome (beta)") and stay rows of their own.
    std::vector<BrowserCacheEntry> kept;
    for (auto& entry : entries) {
        // Names are compared exactly. Two entries named "B", one with folders x and y, the other
        // with y and z, become one entry with x, y and z. It keeps the id and application of the
        // first, and a tick is stored under that id.
        const auto same = std::ranges::find(kept, entry.name, &BrowserCacheEntry::name);
        if (same == kept.end()) {
            kept.push_back(std::move(entry));
            continue;
        }
        // One row, the first met, over the folders of both.
        for (auto& folder : entry.folders)
            if (std::ranges::find(same->folders, folder) == same->folders.end())
                same->folders.push_back(std::move(folder));
    }
    return kept;
}

QVariant BrowserListModel::field(const BrowserRow& row, int role) const {
    switch (role) {
    case RowIdRole:
        return qtText(row.entry.id);
    case TitleRole:
        return qtText(row.entry.name);
    case SizeBytesRole:
        // A row has no size of its own: the sizes belong to its folders and travel in FoldersRole.
        return QVariant();
    case CaptionRole:
        return qtText(folderCaption(row.entry.folders.size()));
    case HasFoldersRole:
        return !row.entry.folders.empty();
    case IsSelectedRole:
        return row.isSelected;
    case ApplicationPathRole:
        return qtText(row.entry.application.string());
    case FoldersRole: {
        QVariantList folders;
        // Reads row.folders, which carry the sizes, and not row.entry.folders, which hold only the
        // paths.
        for (const auto& folder : row.folders)
            folders << QVariantMap{{QStringLiteral("path"), qtText(displayDirectoryPath(folder.path))},
                                   {QStringLiteral("size"), qtText(folderSizeText(folder))}};
        return folders;
    }
    default:
        return {};
    }
}

// Constructing reads nothing. hasRead_ stays false, so the page counts as loading until rows have
// been shown.
BrowserCachesViewModel::BrowserCachesViewModel(QObject* parent)
    : QObject(parent),
      source_([] { return BrowserCacheCleaner::installedBrowsers(); }),
      measure_([](const std::filesystem::path& folder) { return FolderSizing::directoryByteSizeIfMeasurable(folder); }),
      rows_(this),
      pendingRows_(this) {}

void BrowserCachesViewModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    // Without this, a store that was replaced would still trigger reads through its cleanup
    // signal.
    disconnect(cleanupConnection_);
    store_ = store;
    // Taken from the new store, so a page attached in the middle of a clean still recognises its
    // end in onCleanupChanged.
    wasCleaning_ = isCleaning();
    if (store_)
        cleanupConnection_ =
            connect(store_, &KestroStore::browserCacheCleanupChanged, this, &BrowserCachesViewModel::onCleanupChanged);
    emit storeChanged();
    // The cleanup properties are read from the store, so they change with it even though no
    // cleanup signal was sent.
    emit cleanupChanged();
}

// A browser without folders is listed but can be neither ticked nor reviewed, so it does not count
// here.
bool BrowserCachesViewModel::hasEligible() const {
    for (const auto& row : rows_.rows())
        if (!row.entry.folders.empty()) return true;
    return false;
}

QString BrowserCachesViewModel::confirmationMessage() const {
    std::string names;
    // Pending entries "A" and "B" give "A, B"; the separator is left out before the first name.
    for (const auto& entry : pending_) names += (names.empty() ? "" : ", ") + entry.name;
    return qtText(names);
}

bool BrowserCachesViewModel::isCleaning() const {
    // store_ is a QPointer, so a destroyed store reads as null and therefore as not cleaning.
    return store_ && store_->browserCacheCleanup().isCleaning;
}

QString BrowserCachesViewModel::message() const {
    if (!store_ || !store_->browserCacheCleanup().message) return {};
    return qtText(*store_->browserCacheCleanup().message);
}

const std::optional<CleanupReceipt>& BrowserCachesViewModel::receipt() const {
    // The method returns a reference, so the case without a store needs an object that outlives
    // the call.
    static const std::optional<CleanupReceipt> none;
    return store_ ? store_->browserCacheCleanup().receipt : none;
}

bool BrowserCachesViewModel::hasReceipt() const {
    return receipt().has_value();
}

std::vector<std::pair<QString, QString>> BrowserCachesViewModel::receiptEntries() const {
    const auto& shown = receipt();
    if (!shown) return {};
    const auto moved = static_cast<long long>(shown->movedCount);
    std::vector<std::pair<QString, QString>> entries;
    // The first line is present even when nothing was moved; its kind tells whether a size is
    // known. Three folders moved with a size, one failure and no skipped browser give the kinds
    // "movedBytes" and "failed".
    if (shown->movedBytes)
        entries.emplace_back(QStringLiteral("movedBytes"),
                             qtText(counted(moved, "Moved to the Trash: %lld folder, %@",
                                            "Moved to the Trash: %lld folders, %@", formatBytes(*shown->movedBytes))));
    else
        entries.emplace_back(QStringLiteral("movedCount"), qtText(counted(moved, "Moved to the Trash: %lld folder",
                                                                          "Moved to the Trash: %lld folders")));
    if (shown->failedCount > 0)
        entries.emplace_back(QStringLiteral("failed"),
                             qtText(counted(static_cast<long long>(shown->failedCount),
                                            "Could not be moved: %lld folder", "Could not be moved: %lld folders")));
    if (shown->skippedCount > 0)
        entries.emplace_back(QStringLiteral("skipped"), qtText(counted(static_cast<long long>(shown->skippedCount),
                                                                       "Skipped while running: %lld browser",
                                                                       "Skipped while running: %lld browsers")));
    return entries;
}

// Lines and kinds both walk receiptEntries, so the entries at one index belong together. Filtering
// or sorting only one of the two lists would break that pairing.
QStringList BrowserCachesViewModel::receiptLines() const {
    QStringList lines;
    for (const auto& [kind, line] : receiptEntries()) lines << line;
    return lines;
}

QStringList BrowserCachesViewModel::receiptLineKinds() const {
    QStringList kinds;
    for (const auto& [kind, line] : receiptEntries()) kinds << kind;
    return kinds;
}

QString BrowserCachesViewModel::receiptHeading() const {
    return qtText(CleanupReceipt::heading());
}

void BrowserCachesViewModel::refresh() {
    // The source runs on the calling thread here, so the call blocks until the browsers are read,
    // unlike load.
    const auto entries = onePerProgram(source_ ? source_() : std::vector<BrowserCacheEntry>{});
    std::set<std::string> kept;
    for (const auto& entry : entries)
        if (!entry.folders.empty() && selected_.contains(entry.id)) kept.insert(entry.id);
    // Replaced before showRead, because the rows take their ticks from selected_.
    selected_ = std::move(kept);
    showRead(entries);
}

void BrowserCachesViewModel::load() {
    if (hasRead_ || isReading_) return;
    isReading_ = true;
    // The watcher is connected before it gets its future, so a worker that finishes at once is
    // still noticed. The handler runs on this object's thread, where the members may be changed.
    auto* watcher = new QFutureWatcher<std::vector<BrowserCacheEntry>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        isReading_ = false;
        if (!hasRead_) showRead(watcher->result());
    });
    // The worker gets its own copy of the source and never uses this object, which may be
    // destroyed while the read is running.
    watcher->setFuture(
        QtConcurrent::run([source = source_] { return source ? source() : std::vector<BrowserCacheEntry>{}; }));
}

void BrowserCachesViewModel::showRows(const std::vector<BrowserCacheEntry>& entries) {
    // Ends the loading state, also when the list turns out empty.
    hasRead_ = true;
    std::vector<BrowserRow> rows;
    rows.reserve(entries.size());
    for (const auto& entry : entries) rows.push_back(rowOf(entry, selected_.contains(entry.id)));
    rows_.setRows(rows);
    // Also the notify signal for eligibility and selection, so it is sent after a tick changes as
    // well as after a read.
    emit browsersChanged();
}

BrowserRow BrowserCachesViewModel::rowOf(const BrowserCacheEntry& entry, bool isSelected) const {
    BrowserRow row{entry, isSelected, {}};
    // A path absent from sizes_ is still unmeasured; a path present with no value was tried and
    // could not be measured. The folder order stays that of the entry.
    for (const auto& path : entry.folders) {
        const auto size = sizes_.find(path);
        row.folders.push_back({path, size != sizes_.end(), size != sizes_.end() ? size->second : std::nullopt});
    }
    return row;
}

// The order matters: sizes are cleared so the new rows start as unmeasured, and the rows are set
// before measureFolders, which collects its folders from them.
void BrowserCachesViewModel::showRead(const std::vector<BrowserCacheEntry>& entries) {
    sizes_.clear();
    showRows(entries);
    measureFolders();
}

// A folder shared by two rows is measured once, and sizes_, keyed by path, serves both.
void BrowserCachesViewModel::measureFolders() {
    std::vector<std::filesystem::path> folders;
    for (const auto& row : rows_.rows())
        for (const auto& folder : row.entry.folders)
            if (std::ranges::find(folders, folder) == folders.end()) folders.push_back(folder);
    // Raised even when there is nothing to measure, so an older run still under way is turned
    // away. If run 1 ends after run 2 has started, 1 differs from 2 and its sizes are dropped.
    const int generation = ++measureGeneration_;
    measuring_ = !folders.empty();
    if (!measuring_) return;
    using Sizes = std::vector<std::pair<std::filesystem::path, std::optional<int64_t>>>;
    auto* watcher = new QFutureWatcher<Sizes>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        // Comes before the generation check so the watcher of an outdated run is released too.
        watcher->deleteLater();
        // A read since then measures its own folders.
        if (generation != measureGeneration_) return;
        for (const auto& [folder, bytes] : watcher->result()) sizes_[folder] = bytes;
        measuring_ = false;
        // Only sizes have changed, so the entries already shown are reused. The confirmation cards
        // have a model of their own and must be redrawn separately.
        showRows(shownEntries());
        showPending();
    });
    // Folders and measure function are handed over by value, so the worker touches no member.
    // Without a measure function each folder ends up with no size.
    watcher->setFuture(QtConcurrent::run([folders = std::move(folders), measure = measure_] {
        Sizes sizes;
        for (const auto& folder : folders) sizes.emplace_back(folder, measure ? measure(folder) : std::nullopt);
        return sizes;
    }));
}

// Rows out of range and browsers without folders are ignored, so no tick is stored for something
// that cannot be cleaned.
void BrowserCachesViewModel::setSelected(int row, bool isSelected) {
    if (row < 0 || row >= rows_.rowCount()) return;
    const auto& entry = rows_.rows()[static_cast<std::size_t>(row)].entry;
    if (entry.folders.empty()) return;
    if (isSelected)
        selected_.insert(entry.id);
    else
        selected_.erase(entry.id);
    showRows(shownEntries());
}

void BrowserCachesViewModel::selectAll() {
    for (const auto& row : rows_.rows())
        if (!row.entry.folders.empty()) selected_.insert(row.entry.id);
    showRows(shownEntries());
}

void BrowserCachesViewModel::clearSelection() {
    selected_.clear();
    showRows(shownEntries());
}

// Returns copies, because showRows replaces the very rows these entries come from.
std::vector<BrowserCacheEntry> BrowserCachesViewModel::shownEntries() const {
    std::vector<BrowserCacheEntry> entries;
    for (const auto& row : rows_.rows()) entries.push_back(row.entry);
    return entries;
}

void BrowserCachesViewModel::reviewSelected() {
    std::vector<BrowserCacheEntry> entries;
    // Walks the rows and not the ticked ids, so the review follows the order of the list.
    for (const auto& row : rows_.rows())
        if (!row.entry.folders.empty() && selected_.contains(row.entry.id)) entries.push_back(row.entry);
    review(std::move(entries));
}

void BrowserCachesViewModel::reviewRow(int row) {
    if (row < 0 || row >= rows_.rowCount()) return;
    const auto& entry = rows_.rows()[static_cast<std::size_t>(row)].entry;
    if (entry.folders.empty()) return;
    // Takes this one browser whether or not it is ticked, and leaves the ticks alone.
    review({entry});
}

void BrowserCachesViewModel::review(std::vector<BrowserCacheEntry> entries) {
    // The pending list stays fixed while a clean is running.
    if (isCleaning()) return;
    pending_ = std::move(entries);
    // An empty list still replaces pending_ and closes a confirmation that was open.
    confirming_ = !pending_.empty();
    showPending();
    emit confirmationChanged();
}

void BrowserCachesViewModel::showPending() {
    std::vector<BrowserRow> pendingRows;
    pendingRows.reserve(pending_.size());
    // Cards are drawn as ticked, since a browser reviewed from its row may have no tick in the
    // list.
    for (const auto& entry : pending_) pendingRows.push_back(rowOf(entry, true));
    pendingRows_.setRows(pendingRows);
}

void BrowserCachesViewModel::dismissConfirmation() {
    if (!confirming_) return;
    confirming_ = false;
    emit confirmationChanged();
}

void BrowserCachesViewModel::confirm() {
    if (!confirming_) return;
    // Cleared before the store is called, so a second confirm returns early and cannot start the
    // same clean twice.
    confirming_ = false;
    emit confirmationChanged();
    // The store's flow runs on by itself; the page learns of its end
    // through the store's published cleanup state.
    if (store_) store_->cleanBrowserCaches(pending_);
}

void BrowserCachesViewModel::dismissReceipt() {
    if (store_) store_->dismissBrowserCacheReceipt();
}

// Signals during a clean leave the rows alone. If no clean was seen and nothing has been read yet,
// the first read is left to load.
void BrowserCachesViewModel::onCleanupChanged() {
    const bool cleaning = isCleaning();
    // After this page's clean, or a change of the disk another page made,
    // the rows are read again as they are now.
    if (!cleaning && (wasCleaning_ || hasRead_)) refresh();
    // Updated last, because the test above needs the previous value to see a clean end.
    wasCleaning_ = cleaning;
    emit cleanupChanged();
}

}  // namespace vantorel::BrowserCaches
