#include "LargeFilesViewModel.h"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "LargeFileSheetsPlan.h"

#include "Platform/UserDefaults.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/State/QtText.h"
#include "Utilities/State/QuickLookPreview.h"
#include "Views/PageHeaders/ScanStatus.h"
#include "Views/Results/ScanRowMenus.h"

namespace vantorel::LargeFiles {

namespace {

const std::vector<LargeFile>& largeFilesOf(const KestroStore* store) {
    static const std::vector<LargeFile> none;
    return store ? store->largeFiles() : none;
}

bool sameLargeFilePaths(const std::vector<std::filesystem::path>& a, const std::vector<std::filesystem::path>& b) {
    return std::ranges::equal(a, b, [](const auto& x, const auto& y) { return x.native() == y.native(); });
}

// Equal rows, cheapest fields first; paths compare as text, so a path
// spelt differently counts as a change (and the row is copied again).
bool sameLargeFileRow(const LargeFile& a, const LargeFile& b) {
    return a.sizeBytes == b.sizeBytes && a.lastUsed == b.lastUsed && a.category == b.category &&
           a.isSelected == b.isSelected && a.syncsWithICloud == b.syncsWithICloud &&
           a.canMoveToTrash == b.canMoveToTrash && a.canRemoveDownload == b.canRemoveDownload && a.kind == b.kind &&
           a.id == b.id && a.path.native() == b.path.native() && a.displayNameOverride == b.displayNameOverride &&
           a.sourceLabel == b.sourceLabel && a.locationLabel == b.locationLabel &&
           a.searchHaystack == b.searchHaystack && sameLargeFilePaths(a.componentPaths, b.componentPaths);
}

}  // namespace

LargeFilesViewModel::LargeFilesViewModel(QObject* parent) : QObject(parent), clock_(Clock::shared()) {
    rows_.setClock(clock_);
    cards_.setClock(clock_);
}

void LargeFilesViewModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    store_ = store;
    if (store_) {
        // Direct connections: the indices follow the rows in the turn the
        // store publishes them, so no index outlives its list.
        auto rebuildOn = [&](auto* sender, auto signal) {
            connections_.push_back(connect(sender, signal, this, [this] { rebuild(); }));
        };
        connections_.push_back(connect(store_.data(), &KestroStore::largeFilesChanged, this, [this] {
            filesChanged_ = true;
            rebuild();
        }));
        rebuildOn(store_.data(), &KestroStore::largeFileCategoryFilterChanged);
        rebuildOn(store_.data(), &KestroStore::largeFileScanSummaryChanged);
        rebuildOn(store_.data(), &KestroStore::isDeletingChanged);
        rebuildOn(store_.data(), &KestroStore::isScanningLargeFilesChanged);
        rebuildOn(store_.data(), &KestroStore::scanRecordsChanged);
        rebuildOn(store_.data(), &KestroStore::scanQueueChanged);
        rebuildOn(&store_->largeFileDuplicates(), &LargeFileDuplicateIndex::isCheckingChanged);
        connections_.push_back(
            connect(&store_->largeFileDuplicates(), &LargeFileDuplicateIndex::indexChanged, this, [this] {
                duplicateIndex_ = store_->largeFileDuplicates().index();
                ++indexVersion_;
                rebuild();
            }));
        connections_.push_back(connect(&store_->largeFileSelection(), &LargeFileSelection::idsChanged, this,
                                       [this] { refreshSelection(); }));
        duplicateIndex_ = store_->largeFileDuplicates().index();
        selected_ = store_->largeFileSelection().ids();
    }
    filesChanged_ = true;
    rebuild();
    emit storeChanged();
}

void LargeFilesViewModel::setIsLoading(bool loading) {
    if (isLoading_ == loading) return;
    // A scan that ends under the list rebuilds it from the top.
    if (isLoading_ && !loading && contentState() == ContentState::List) ++scanGeneration_;
    isLoading_ = loading;
    emit isLoadingChanged();
    rebuild();
}

void LargeFilesViewModel::setSearchQuery(const QString& query) {
    if (searchQuery_ == query) return;
    searchQuery_ = query;
    emit searchQueryChanged();
    rebuild();
}

void LargeFilesViewModel::setDuplicatesOnly(bool only) {
    if (duplicatesOnly_ == only) return;
    duplicatesOnly_ = only;
    emit duplicatesOnlyChanged();
    rebuild();
}

void LargeFilesViewModel::setClock(std::shared_ptr<const Clock> clock) {
    clock_ = std::move(clock);
    rows_.setClock(clock_);
    cards_.setClock(clock_);
    rebuild();
}

// ---- Settings ------------------------------------------------------------------

SortOption LargeFilesViewModel::currentSort() const {
    if (!store_ || !store_->defaults()) return SortOption::sizeDesc;
    return storedSort(store_->defaults()->stringValue(std::string(sortKey)));
}

LargeFileSizeThreshold LargeFilesViewModel::sizeThreshold() const {
    if (!store_ || !store_->defaults()) return LargeFileSizeThreshold::mb100;
    return storedSize(store_->defaults()->integerValue(std::string(sizeKey)));
}

LargeFileAgeThreshold LargeFilesViewModel::ageThreshold() const {
    if (!store_ || !store_->defaults()) return LargeFileAgeThreshold::anyTime;
    return storedAge(store_->defaults()->integerValue(std::string(ageKey)));
}

QString LargeFilesViewModel::sort() const {
    return qtText(std::string(SortOptions::rawValue(currentSort())));
}

QString LargeFilesViewModel::sizeMenuLabel() const {
    return qtText(menuButtonLabel(sizeThreshold()));
}

QString LargeFilesViewModel::ageMenuLabel() const {
    return qtText(menuButtonLabel(ageThreshold()));
}

QVariantList LargeFilesViewModel::sizeOptions() const {
    QVariantList options;
    for (const auto size : allLargeFileSizeThresholds)
        options.push_back(QVariantMap{{QStringLiteral("value"), static_cast<int>(size)},
                                      {QStringLiteral("label"), qtText(label(size))}});
    return options;
}

QVariantList LargeFilesViewModel::ageOptions() const {
    QVariantList options;
    for (const auto age : allLargeFileAgeThresholds)
        options.push_back(QVariantMap{{QStringLiteral("value"), static_cast<int>(age)},
                                      {QStringLiteral("label"), qtText(label(age))}});
    return options;
}

// ---- The plan ------------------------------------------------------------------

TabInputs LargeFilesViewModel::inputs() const {
    return {largeFilesOf(store_), duplicateIndex_, chipStored_, std::string_view(), duplicatesOnly_, currentSort()};
}

void LargeFilesViewModel::shareFiles() {
    const auto& files = largeFilesOf(store_);
    // The rows kept from the last list, in its order; a row the walk does
    // not meet there is looked up by id, once a lookup is first needed.
    std::vector<std::shared_ptr<const LargeFile>> shared;
    shared.reserve(files.size());
    std::vector<std::optional<QCollatorSortKey>> nameKeys;
    nameKeys.reserve(files.size());
    std::unordered_map<std::string_view, std::size_t> byID;
    std::size_t next = 0;
    for (const auto& file : files) {
        std::optional<std::size_t> kept;
        if (next < sharedFiles_.size() && sharedFiles_[next]->id == file.id) {
            kept = next++;
        } else {
            if (byID.empty())
                for (std::size_t k = 0; k < sharedFiles_.size(); ++k) byID.emplace(sharedFiles_[k]->id, k);
            if (const auto found = byID.find(file.id); found != byID.end()) {
                kept = found->second;
                next = found->second + 1;
            }
        }
        if (kept && sameLargeFileRow(*sharedFiles_[*kept], file)) {
            shared.push_back(sharedFiles_[*kept]);
            nameKeys.push_back(*kept < nameKeys_.size() ? nameKeys_[*kept] : std::nullopt);
        } else {
            shared.push_back(std::make_shared<const LargeFile>(file));
            nameKeys.emplace_back();
        }
    }
    sharedFiles_ = std::move(shared);
    nameKeys_ = std::move(nameKeys);
    filesChanged_ = false;
    ++filesVersion_;
}

void LargeFilesViewModel::rebuild() {
    if (filesChanged_ || sharedFiles_.size() != largeFilesOf(store_).size()) shareFiles();
    const auto query = searchQuery_.toStdString();
    chipStored_ = store_ ? store_->largeFileCategoryFilter() : std::string();
    auto in = inputs();
    in.query = query;
    if (in.sort == SortOption::nameAZ) {
        // Each row's key is made once, when the row first sorts by name.
        std::optional<QCollator> collator;
        for (std::size_t k = 0; k < nameKeys_.size(); ++k) {
            if (nameKeys_[k]) continue;
            if (!collator) collator = largeFileNameCollator();
            nameKeys_[k] = largeFileNameSortKey(*collator, sharedFiles_[k]->displayName());
        }
        in.nameKeys = &nameKeys_;
    }
    // What follows the files, the duplicate index and the search alone is
    // kept across a new chip or order.
    const auto derivedFor = std::tuple{filesVersion_, indexVersion_, query};
    if (derivedFor != derivedFor_) {
        derivedFor_ = derivedFor;
        unsortedSections_ = LargeFileCategoryFilter::duplicateSections(in.files, in.query, in.duplicates);
        copyCounts_.clear();
        copyCounts_.reserve(sharedFiles_.size());
        for (const auto& file : sharedFiles_) copyCounts_.push_back(duplicateIndex_.copyCount(file->id));
    }
    in.sections = &unsortedSections_;
    sections_ = sortedSections(in);
    visibleIndices_ = LargeFiles::visibleIndices(in, sections_);
    chipRow_ = LargeFiles::chipRow(in, sections_, store_ && store_->hasRemovableDownloads());
    selected_ = store_ ? store_->largeFileSelection().ids() : std::set<std::string>{};

    // A new chip, sort, search or list kind brings a new order: the list
    // starts over. Anything else arrives as insertions and removals.
    const bool grouped = isDuplicatesFilterActive(in);
    const auto orderKey = activeChip().toStdString() + "\n" + std::string(SortOptions::rawValue(currentSort())) + "\n" +
                          query + "\n" + (grouped ? "grouped" : "flat");
    const bool reset = orderKey != orderKey_;
    orderKey_ = orderKey;

    std::vector<FileRow> flat;
    if (!grouped) {
        flat.reserve(visibleIndices_.size());
        for (const int index : visibleIndices_) flat.push_back(fileRow(index, false));
    }
    rows_.apply(std::move(flat), reset);
    std::vector<CardRow> cards;
    if (grouped) {
        const auto& files = largeFilesOf(store_);
        for (const auto& section : sections_) {
            CardRow card{section.groupID, {}};
            for (const int index : section.memberIndices)
                if (index >= 0 && index < static_cast<int>(files.size())) card.members.push_back(fileRow(index, true));
            cards.push_back(std::move(card));
        }
    }
    cards_.apply(std::move(cards), reset);
    emit planChanged();
    emit selectionChanged();
}

FileRow LargeFilesViewModel::fileRow(int index, bool isNested) const {
    const auto& file = sharedFiles_[index];
    FileRow row;
    row.key = file->id;
    row.storeIndex = index;
    row.file = file;
    row.isNested = isNested;
    if (!isNested) row.copyCount = copyCounts_[index];
    row.isSelected = selected_.contains(file->id);
    return row;
}

void LargeFilesViewModel::refreshSelection() {
    auto now = store_->largeFileSelection().ids();
    // The ids that changed, from one walk over both ordered sets.
    std::vector<std::string_view> changed;
    auto before = selected_.begin();
    auto after = now.begin();
    while (before != selected_.end() || after != now.end()) {
        if (after == now.end() || (before != selected_.end() && *before < *after)) {
            changed.push_back(*before++);
        } else if (before == selected_.end() || *after < *before) {
            changed.push_back(*after++);
        } else {
            ++before;
            ++after;
        }
    }
    // `changed` views strings of both sets: the old set is let go only after.
    auto previous = std::exchange(selected_, std::move(now));
    std::unordered_map<std::string_view, std::size_t> cardOfMember;
    if (!changed.empty())
        for (std::size_t k = 0; k < cards_.rows().size(); ++k)
            for (const auto& member : cards_.rows()[k].members) cardOfMember.emplace(member.key, k);
    std::set<std::size_t> changedCards;
    for (const auto id : changed) {
        const std::string key(id);
        rows_.changeRow(key, [&](FileRow& row) { row.isSelected = selected_.contains(key); });
        if (const auto card = cardOfMember.find(id); card != cardOfMember.end()) changedCards.insert(card->second);
    }
    std::vector<std::string> cardKeys;
    for (const auto k : changedCards) cardKeys.push_back(cards_.rows()[k].key);
    for (const auto& cardKey : cardKeys)
        cards_.changeRow(cardKey, [&](CardRow& card) {
            for (auto& member : card.members) member.isSelected = selected_.contains(member.key);
        });
    emit selectionChanged();
}

std::vector<std::string> LargeFilesViewModel::visibleIDs() const {
    std::vector<std::string> ids;
    const auto& files = largeFilesOf(store_);
    for (const int index : visibleIndices_)
        if (index >= 0 && index < static_cast<int>(files.size())) ids.push_back(files[index].id);
    return ids;
}

QVariantList LargeFilesViewModel::chips() const {
    QVariantList list;
    for (const auto& chip : chipRow_.chips)
        list.push_back(QVariantMap{{QStringLiteral("id"), qtText(chip.id)},
                                   {QStringLiteral("title"), qtText(chip.title)},
                                   {QStringLiteral("symbol"), qtText(chip.symbol)},
                                   {QStringLiteral("count"), chip.count},
                                   {QStringLiteral("checkFirst"), chip.checkFirstTier}});
    return list;
}

QString LargeFilesViewModel::activeChip() const {
    return qtText(LargeFiles::activeChip(inputs()));
}

bool LargeFilesViewModel::isCheckingDuplicates() const {
    return store_ && store_->largeFileDuplicates().isChecking();
}

bool LargeFilesViewModel::showsControls() const {
    return !store_ || !store_->isAwaitingFirstLargeFileScan();
}

bool LargeFilesViewModel::showsGroupedList() const {
    return isDuplicatesFilterActive(inputs());
}

LargeFilesViewModel::ContentState LargeFilesViewModel::contentState() const {
    const auto& files = largeFilesOf(store_);
    if (!files.empty()) return visibleIndices_.empty() ? ContentState::FilteredEmpty : ContentState::List;
    if (!store_) return ContentState::Empty;
    const auto status = PageHeaders::scanWaitStatus(*store_, ScanStep::largeFiles, isLoading_);
    if (store_->isAwaitingFirstLargeFileScan() || status.kind == PageHeaders::ScanWaitStatus::Kind::scanning)
        return store_->largeFilesLastScan() ? ContentState::LastScan : ContentState::Placeholder;
    return ContentState::Empty;
}

QString LargeFilesViewModel::lastScanTitle() const {
    if (!store_) return {};
    return qtText(lastScanCapsuleTitle(PageHeaders::scanWaitStatus(*store_, ScanStep::largeFiles, isLoading_)));
}

QString LargeFilesViewModel::lastScanSubtitle() const {
    const auto lastScan = store_ ? store_->largeFilesLastScan() : std::nullopt;
    return lastScan ? qtText(lastScanCapsuleSubtitle(*lastScan, clock_->now())) : QString();
}

bool LargeFilesViewModel::lastScanShowsClock() const {
    return store_ && lastScanCapsuleShowsClock(PageHeaders::scanWaitStatus(*store_, ScanStep::largeFiles, isLoading_));
}

QVariantList LargeFilesViewModel::lastScanChips() const {
    QVariantList list;
    const auto lastScan = store_ ? store_->largeFilesLastScan() : std::nullopt;
    if (!lastScan) return list;
    for (const auto& chip : LargeFiles::lastScanChips(*lastScan))
        list.push_back(QVariantMap{{QStringLiteral("title"), qtText(chip.title)},
                                   {QStringLiteral("symbol"), qtText(chip.symbol)},
                                   {QStringLiteral("count"), static_cast<double>(chip.count)},
                                   {QStringLiteral("isSelected"), chip.isSelected}});
    return list;
}

QVariantList LargeFilesViewModel::lastScanRowWidths() const {
    QVariantList list;
    const auto lastScan = store_ ? store_->largeFilesLastScan() : std::nullopt;
    if (!lastScan) return list;
    for (const int width : lastScanSkeletonRows(lastScan->count)) list.push_back(width);
    return list;
}

QString LargeFilesViewModel::listIdentity() const {
    return QStringLiteral("%1-%2")
        .arg(scanGeneration_)
        .arg(showsGroupedList() ? QStringLiteral("grouped") : QStringLiteral("flat"));
}

bool LargeFilesViewModel::showsCleaningOverlay() const {
    return store_ && store_->isDeleting() && !visibleIndices_.empty();
}

QString LargeFilesViewModel::filteredEmptyMessage() const {
    const auto query = searchQuery_.toStdString();
    if (hasActiveQuery(query)) return qtText(noMatchText(query));
    return qtText(localized("No files match this filter."));
}

bool LargeFilesViewModel::showsClearSearch() const {
    return hasActiveQuery(searchQuery_.toStdString());
}

QString LargeFilesViewModel::lastScanLine() const {
    if (!store_) return {};
    const auto record = store_->applicableRecord(OverviewCategory::largeFiles);
    if (!record) return {};
    const auto line =
        LargeFiles::lastScanLine(static_cast<int>(record->count), record->bytes, record->completedAt, clock_->now());
    return line ? qtText(*line) : QString();
}

QString LargeFilesViewModel::emptyTitle() const {
    return qtText(emptyStateTitle(resolveEmptyState(store_ ? store_->largeFileScanSummary() : std::nullopt)));
}

QString LargeFilesViewModel::emptySymbol() const {
    return qtText(emptyStateSymbol(resolveEmptyState(store_ ? store_->largeFileScanSummary() : std::nullopt)));
}

bool LargeFilesViewModel::emptyIsIncomplete() const {
    return resolveEmptyState(store_ ? store_->largeFileScanSummary() : std::nullopt) == EmptyState::incomplete;
}

QString LargeFilesViewModel::emptyHint() const {
    if (store_ && store_->largeFileScanSummary()) return {};
    return qtText(localized("Try a lower size threshold or a shorter last-used window."));
}

QString LargeFilesViewModel::tryLowerTitle() const {
    if (!store_ || !store_->largeFileScanSummary()) return {};
    const auto lower = lowerThreshold();
    return lower ? qtText(formatLocalized("Try %@", {label(*lower)})) : QString();
}

QStringList LargeFilesViewModel::emptyCardUnreadable() const {
    QStringList lines;
    if (!store_ || !store_->largeFileScanSummary()) return lines;
    for (const auto& root : store_->largeFileScanSummary()->unreadableRoots) lines << qtText(unreadableText(root));
    return lines;
}

QVariantList LargeFilesViewModel::emptyCardCloudRows() const {
    QVariantList rows;
    if (!store_ || !store_->largeFileScanSummary()) return rows;
    for (const auto& group : store_->largeFileScanSummary()->cloudOnly)
        rows.push_back(QVariantMap{
            {QStringLiteral("label"), qtText(formatLocalized("%@, not downloaded", {group.provider.displayName()}))},
            {QStringLiteral("value"), qtText(countText(group.count, group.bytes))}});
    return rows;
}

QStringList LargeFilesViewModel::listCardUnreadable() const {
    return emptyCardUnreadable();
}

int LargeFilesViewModel::selectAllState() const {
    return static_cast<int>(LargeFiles::selectAllState(visibleIDs(), selected_));
}

bool LargeFilesViewModel::showsDeleteExtraCopies() const {
    // Only while sets are listed: the duplicate finder without sets has none to thin out.
    return showsGroupedList() && !sections_.empty();
}

bool LargeFilesViewModel::showsKeepOnlyInICloud() const {
    return isICloudFilterActive(inputs());
}

int LargeFilesViewModel::keepOnlyInICloudCount() const {
    return store_ ? static_cast<int>(store_->selectedRemovableDownloads().size()) : 0;
}

double LargeFilesViewModel::keepOnlyInICloudBytes() const {
    int64_t bytes = 0;
    if (store_)
        for (const auto& file : store_->selectedRemovableDownloads()) bytes += file.sizeBytes;
    return static_cast<double>(bytes);
}

QString LargeFilesViewModel::keepOnlyInICloudTitle() const {
    if (!store_) return {};
    const auto files = store_->selectedRemovableDownloads();
    if (files.empty()) return qtText(localized("Keep Only in iCloud"));
    int64_t bytes = 0;
    for (const auto& file : files) bytes += file.sizeBytes;
    return qtText(formatLocalized("Keep Only in iCloud (%@)", {formatBytes(bytes)}));
}

bool LargeFilesViewModel::keepOnlyInICloudEnabled() const {
    return store_ && !store_->isDeleting() && !store_->selectedRemovableDownloads().empty();
}

// ---- Actions -------------------------------------------------------------------

void LargeFilesViewModel::scan() {
    if (onScan_)
        onScan_();
    else if (store_)
        store_->requestScan({ScanStep::largeFiles});
}

void LargeFilesViewModel::chooseSize(int megabytes) {
    const auto size = largeFileSizeThreshold(megabytes);
    if (!size || !store_) return;
    store_->defaults()->set(std::string(sizeKey), static_cast<int>(*size));
    rebuild();
    scan();
}

void LargeFilesViewModel::chooseAge(int days) {
    const auto age = largeFileAgeThreshold(days);
    if (!age || !store_) return;
    store_->defaults()->set(std::string(ageKey), static_cast<int>(*age));
    rebuild();
    scan();
}

void LargeFilesViewModel::tryLowerThreshold() {
    if (const auto lower = lowerThreshold()) chooseSize(static_cast<int>(*lower));
}

void LargeFilesViewModel::selectCategory(const QString& id) {
    if (!store_) return;
    store_->setLargeFileCategoryFilter(id.toStdString());
}

void LargeFilesViewModel::selectSort(const QString& rawValue) {
    const auto option = SortOptions::fromRawValue(rawValue.toStdString());
    if (!option || !store_) return;
    store_->defaults()->set(std::string(sortKey), std::string(SortOptions::rawValue(*option)));
    rebuild();
}

void LargeFilesViewModel::toggleRow(const QString& id) {
    if (!store_) return;
    const auto key = id.toStdString();
    // The selection at the moment of the click, not when it was drawn.
    store_->setLargeFileSelected(key, !store_->largeFileSelection().ids().contains(key));
}

void LargeFilesViewModel::toggleSelectAll() {
    if (!store_) return;
    const auto ids = visibleIDs();
    if (ids.empty()) return;
    const auto [select, changed] = selectAllChange(ids, store_->largeFileSelection().ids());
    store_->setAllLargeFilesSelected(select, changed);
}

void LargeFilesViewModel::keepOneOfEach() {
    if (store_ && showsDeleteExtraCopies()) store_->requestDuplicateCleanup(searchQuery_.toStdString());
}

void LargeFilesViewModel::removeSelectedDownloads() {
    if (store_ && showsKeepOnlyInICloud()) store_->requestRemoveDownloads(std::nullopt);
}

const LargeFile* LargeFilesViewModel::fileWithID(const std::string& id) const {
    const auto& files = largeFilesOf(store_);
    const auto it = std::ranges::find(files, id, &LargeFile::id);
    return it == files.end() ? nullptr : &*it;
}

std::vector<ScanRowMenuEntry> LargeFilesViewModel::menuOf(const std::string& id, bool isNested) {
    const auto* file = fileWithID(id);
    if (!file) return {};
    QPointer<LargeFilesViewModel> self(this);
    const auto withFile = [self, id](auto action) {
        return [self, id, action] {
            if (!self || !self->store_) return;
            if (const auto* found = self->fileWithID(id)) action(*self->store_, LargeFile(*found));
        };
    };
    RowActions actions;
    actions.exclude = withFile([](KestroStore& store, const LargeFile& row) { store.excludeLargeFileFromScans(row); });
    actions.excludeFolder =
        withFile([](KestroStore& store, const LargeFile& row) { store.excludeLargeFileFolderFromScans(row); });
    actions.removeDownload =
        withFile([](KestroStore& store, const LargeFile& row) { store.requestRemoveDownloads(row); });
    return rowMenuEntries(*file, isNested, actions);
}

QVariantList LargeFilesViewModel::menuEntries(const QString& id, bool isNested) {
    return scanRowMenuAsVariants(menuOf(id.toStdString(), isNested), {});
}

void LargeFilesViewModel::triggerMenuEntry(const QString& id, bool isNested, const QString& path) {
    triggerScanRowMenuEntry(menuOf(id.toStdString(), isNested), path);
}

void LargeFilesViewModel::quickLook(const QString& id) {
    if (const auto* file = fileWithID(id.toStdString())) QuickLookPreview::show(file->path);
}

void LargeFilesViewModel::reveal(const QString& id) {
    if (const auto* file = fileWithID(id.toStdString())) FinderReveal::show(file->path);
}

}  // namespace vantorel::LargeFiles
