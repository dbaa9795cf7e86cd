#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <array>
#include <set>
#include <string_view>
#include <unordered_map>
#include <tuple>

#include "LargeFilesListModel.h"
#include "LargeFilesPlan.h"
#include "TextArena.h"
#include "Platform/Clock.h"
#include "Services/Store/KestroStore.h"
#include "Services/Store/MadeOnPool.h"

namespace vantorel::LargeFiles {

// The Large Files tab: the settings read through their menus, the chip in
// force, the rows or duplicate cards in display order, the chips with their
// counts, the select-all bar, what stands in the list's place when nothing
// is listed, and every action as a store call. The QML only lays these out.
class LargeFilesViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantorel::KestroStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(bool duplicatesOnly READ duplicatesOnly WRITE setDuplicatesOnly NOTIFY duplicatesOnlyChanged)
    Q_PROPERTY(vantorel::LargeFiles::LargeFilesListModel* rows READ rows CONSTANT)
    Q_PROPERTY(vantorel::LargeFiles::LargeFileDuplicatesModel* cards READ cards CONSTANT)

    Q_PROPERTY(QString sort READ sort NOTIFY planChanged)
    Q_PROPERTY(int sizeValue READ sizeValue NOTIFY planChanged)
    Q_PROPERTY(int ageValue READ ageValue NOTIFY planChanged)
    Q_PROPERTY(QString sizeMenuLabel READ sizeMenuLabel NOTIFY planChanged)
    Q_PROPERTY(QString ageMenuLabel READ ageMenuLabel NOTIFY planChanged)
    Q_PROPERTY(QVariantList sizeOptions READ sizeOptions CONSTANT)
    Q_PROPERTY(QVariantList ageOptions READ ageOptions CONSTANT)

    Q_PROPERTY(QVariantList chips READ chips NOTIFY planChanged)
    Q_PROPERTY(int statusPosition READ statusPosition NOTIFY planChanged)
    Q_PROPERTY(QString activeChip READ activeChip NOTIFY planChanged)
    Q_PROPERTY(bool isCheckingDuplicates READ isCheckingDuplicates NOTIFY planChanged)
    Q_PROPERTY(bool showsControls READ showsControls NOTIFY planChanged)
    Q_PROPERTY(bool showsGroupedList READ showsGroupedList NOTIFY planChanged)
    Q_PROPERTY(ContentState contentState READ contentState NOTIFY planChanged)
    Q_PROPERTY(QString listIdentity READ listIdentity NOTIFY planChanged)
    Q_PROPERTY(bool showsCleaningOverlay READ showsCleaningOverlay NOTIFY planChanged)

    Q_PROPERTY(QString filteredEmptyMessage READ filteredEmptyMessage NOTIFY planChanged)
    Q_PROPERTY(bool showsClearSearch READ showsClearSearch NOTIFY planChanged)
    // The duplicate finder, its scan and check over, lists no set and no
    // search narrows it: only the size filter hides copies.
    Q_PROPERTY(bool sizeFilterHidesCopies READ sizeFilterHidesCopies NOTIFY planChanged)
    Q_PROPERTY(QString lastScanLine READ lastScanLine NOTIFY planChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY planChanged)
    Q_PROPERTY(QString emptySymbol READ emptySymbol NOTIFY planChanged)
    Q_PROPERTY(bool emptyIsIncomplete READ emptyIsIncomplete NOTIFY planChanged)
    Q_PROPERTY(QString emptyHint READ emptyHint NOTIFY planChanged)
    Q_PROPERTY(QString tryLowerTitle READ tryLowerTitle NOTIFY planChanged)
    Q_PROPERTY(QStringList emptyCardUnreadable READ emptyCardUnreadable NOTIFY planChanged)
    Q_PROPERTY(QVariantList emptyCardCloudRows READ emptyCardCloudRows NOTIFY planChanged)
    Q_PROPERTY(QStringList listCardUnreadable READ listCardUnreadable NOTIFY planChanged)
    Q_PROPERTY(QString lastScanTitle READ lastScanTitle NOTIFY planChanged)
    Q_PROPERTY(QString lastScanSubtitle READ lastScanSubtitle NOTIFY planChanged)
    Q_PROPERTY(bool lastScanShowsClock READ lastScanShowsClock NOTIFY planChanged)
    Q_PROPERTY(QVariantList lastScanChips READ lastScanChips NOTIFY planChanged)
    Q_PROPERTY(QVariantList lastScanRowWidths READ lastScanRowWidths NOTIFY planChanged)

    Q_PROPERTY(int selectAllState READ selectAllState NOTIFY selectionChanged)
    Q_PROPERTY(bool selectAllEnabled READ selectAllEnabled NOTIFY planChanged)
    Q_PROPERTY(bool showsDeleteExtraCopies READ showsDeleteExtraCopies NOTIFY planChanged)
    Q_PROPERTY(bool showsKeepOnlyInICloud READ showsKeepOnlyInICloud NOTIFY planChanged)
    Q_PROPERTY(QString keepOnlyInICloudTitle READ keepOnlyInICloudTitle NOTIFY selectionChanged)
    Q_PROPERTY(bool keepOnlyInICloudEnabled READ keepOnlyInICloudEnabled NOTIFY selectionChanged)
    Q_PROPERTY(int keepOnlyInICloudCount READ keepOnlyInICloudCount NOTIFY selectionChanged)
    Q_PROPERTY(double keepOnlyInICloudBytes READ keepOnlyInICloudBytes NOTIFY selectionChanged)

public:
    // What fills the list area. QML reads enumeration members only when
    // they start with a capital.
    enum class ContentState { List, FilteredEmpty, Placeholder, LastScan, Empty };
    Q_ENUM(ContentState)

    explicit LargeFilesViewModel(QObject* parent = nullptr);

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    bool isLoading() const { return isLoading_; }
    void setIsLoading(bool loading);
    QString searchQuery() const { return searchQuery_; }
    void setSearchQuery(const QString& query);
    bool duplicatesOnly() const { return duplicatesOnly_; }
    void setDuplicatesOnly(bool only);
    // Tests give a manual clock, and see the scans the tab asks for.
    void setClock(std::shared_ptr<const Clock> clock);
    void setOnScan(std::function<void()> onScan) { onScan_ = std::move(onScan); }
    LargeFilesListModel* rows() { return &rows_; }
    LargeFileDuplicatesModel* cards() { return &cards_; }

    // ---- Derived values ----
    SortOption currentSort() const;
    LargeFileSizeThreshold sizeThreshold() const;
    LargeFileAgeThreshold ageThreshold() const;
    std::optional<LargeFileSizeThreshold> lowerThreshold() const { return lowerSizeThreshold(sizeThreshold()); }
    const std::vector<int>& visibleIndices() const { return visibleIndices_; }
    // The duplicate sets in their shown order, while they are listed.
    std::vector<LargeFileCategoryFilter::Section> sections() const;
    std::vector<std::string> visibleIDs() const;
    const ChipRow& chipRow() const { return chipRow_; }
    int scanGeneration() const { return scanGeneration_; }

    QString sort() const;
    int sizeValue() const { return static_cast<int>(sizeThreshold()); }
    int ageValue() const { return static_cast<int>(ageThreshold()); }
    QString sizeMenuLabel() const;
    QString ageMenuLabel() const;
    QVariantList sizeOptions() const;
    QVariantList ageOptions() const;
    QVariantList chips() const;
    int statusPosition() const { return chipRow_.statusPosition; }
    QString activeChip() const;
    bool isCheckingDuplicates() const;
    bool showsControls() const;
    bool showsGroupedList() const;
    ContentState contentState() const;
    QString listIdentity() const;
    bool showsCleaningOverlay() const;
    QString filteredEmptyMessage() const;
    bool showsClearSearch() const;
    bool sizeFilterHidesCopies() const;
    QString lastScanLine() const;
    QString emptyTitle() const;
    QString emptySymbol() const;
    bool emptyIsIncomplete() const;
    QString emptyHint() const;
    QString tryLowerTitle() const;
    QStringList emptyCardUnreadable() const;
    QVariantList emptyCardCloudRows() const;
    QStringList listCardUnreadable() const;
    // The capsule over the last recorded scan (ContentState::LastScan).
    QString lastScanTitle() const;
    QString lastScanSubtitle() const;
    bool lastScanShowsClock() const;
    QVariantList lastScanChips() const;
    QVariantList lastScanRowWidths() const;
    int selectAllState() const;
    bool selectAllEnabled() const { return !visibleIndices_.empty(); }
    bool showsDeleteExtraCopies() const;
    bool showsKeepOnlyInICloud() const;
    QString keepOnlyInICloudTitle() const;
    bool keepOnlyInICloudEnabled() const;
    // What the button's morphing label counts: the selected files that can
    // be kept only in iCloud, and their size (a double for the views).
    int keepOnlyInICloudCount() const;
    double keepOnlyInICloudBytes() const;

    // ---- Actions ----
    Q_INVOKABLE void chooseSize(int megabytes);
    Q_INVOKABLE void chooseAge(int days);
    Q_INVOKABLE void tryLowerThreshold();
    Q_INVOKABLE void selectCategory(const QString& id);
    Q_INVOKABLE void selectSort(const QString& rawValue);
    Q_INVOKABLE void toggleRow(const QString& id);
    Q_INVOKABLE void toggleSelectAll();
    Q_INVOKABLE void clearSearch() { setSearchQuery({}); }
    Q_INVOKABLE void keepOneOfEach();
    Q_INVOKABLE void removeSelectedDownloads();
    Q_INVOKABLE QVariantList menuEntries(const QString& id, bool isNested);
    Q_INVOKABLE void triggerMenuEntry(const QString& id, bool isNested, const QString& path);
    Q_INVOKABLE void quickLook(const QString& id);
    Q_INVOKABLE void reveal(const QString& id);

signals:
    void storeChanged();
    void isLoadingChanged();
    void searchQueryChanged();
    void duplicatesOnlyChanged();
    void planChanged();
    void selectionChanged();

private:
    void rebuild();
    // Follows the store's list in `fileCopies_`, copying only rows that
    // arrived or changed.
    void shareFiles();
    // The same where the store told that the rows only left or arrived,
    // those that stay in their order and unchanged: the per-row lists are
    // changed where they stand. False, with nothing changed, for any other.
    bool shareSpliceInPlace(const std::vector<int>& storePrevious);
    // Keeps copies let go until no shown row points to them, then frees them.
    void retire(std::vector<std::unique_ptr<const LargeFile>>&& copies);
    void releaseRetired();
    // Every row in the display order of `sort`, made once per list.
    const std::vector<int>& orderedRows(SortOption sort);
    // The order of `sort` at the last list, carried over to this one;
    // false when it cannot be.
    bool carryOrder(SortOption sort, std::vector<int>& order);
    // Which rows the search matches, kept for the last few searches.
    const std::vector<char>& matchingRows(const std::string& query);
    // The duplicate sets among the rows, and each copy's count: found by
    // looking every copy up, or carried over from the last list.
    void findSets();
    bool carrySets();
    // Where each file shows, by its place in the store's list.
    void indexShownRows();
    // The flat list's rows for the visible rows, anew.
    std::vector<FileRow> flatRowsInOrder();
    // Follows rows that only left and arrived where they stand in the flat
    // list where it stands; false, with nothing changed, when it cannot.
    bool spliceShownRows();
    // The place in the store's list of the copied row with `id`; -1 for none.
    int storeIndexOf(std::string_view id) const;
    void refreshSelection();
    TabInputs inputs() const;
    const LargeFile* fileWithID(const std::string& id) const;
    std::vector<ScanRowMenuEntry> menuOf(const std::string& id, bool isNested);
    FileRow fileRow(int index, bool isNested) const;
    // Asks for the memory `fileRow(index, false)` reads, ahead of a walk.
    void prefetchRow(int index) const;
    void scan();

    QPointer<KestroStore> store_;
    std::vector<QMetaObject::Connection> connections_;
    std::shared_ptr<const Clock> clock_;
    std::function<void()> onScan_;
    bool isLoading_ = false;
    QString searchQuery_;
    bool duplicatesOnly_ = false;
    int scanGeneration_ = 0;
    DuplicateIndex duplicateIndex_;
    // The store's rows in its order, copied: the list rows point to them.
    std::vector<std::unique_ptr<const LargeFile>> fileCopies_;
    // Copies of rows that left or changed, until the models let go of them.
    std::vector<std::unique_ptr<const LargeFile>> retiredFiles_;
    // Each copied row's place by its id (a view into the copy),
    // through a slot the row keeps while it stays listed: when rows above
    // it arrive or leave, only the slots' places are written again.
    std::unordered_map<std::string_view, int> slotByID_;
    std::vector<int> slotOfRow_;
    // Written again from `slotOfRow_` when stale, at the next look-up.
    mutable std::vector<int> rowOfSlot_;
    mutable bool rowOfSlotIsStale_ = false;
    std::vector<int> freeSlots_;
    // Whether a row ever arrived with an id already listed (kept until the
    // store is set again).
    bool hasRepeatedIDs_ = false;
    // After the list changed, where each row stood in the list before
    // (-1 for an arrival); empty when it has not changed since the last rebuild.
    std::vector<int> previousStoreIndex_;
    // The per-row vectors a change replaced, kept (emptied) for their
    // memory: the next change fills them instead of fresh memory.
    struct Spares {
        std::vector<std::unique_ptr<const LargeFile>> copies;
        std::vector<KeptNameKey> nameKeys;
        std::vector<std::string_view> foldedTexts;
        std::vector<int> previous;
        std::vector<char> marks;
        std::vector<RowFacts> rowFacts;
        std::vector<int> storeSlots;
        std::vector<char> reused;
        std::vector<char> changed;
        std::vector<char> stays;

        // Spares with room for `rows` rows, their memory written once.
        static Spares touched(std::size_t rows);
    } spare_;
    // Spares for a longer list, made on a worker when the list outgrows
    // the room of those at hand, so that the first change after the list
    // grew does not wait for fresh memory.
    MadeOnPool<Spares> warmedSpares_;
    void takeWarmedSpares();
    void warmSparesFor(std::size_t rows);
    // By place in the store's list: the flat list's row and the card that
    // show the file (-1 for none).
    std::vector<int> shownRowOfFile_;
    std::vector<int> cardOfFile_;
    // Whether a card's copies were written to `cardOfFile_`.
    bool cardsIndexed_ = false;
    std::array<std::vector<int>, SortOptions::allCases.size()> orderBySort_;
    std::array<int, SortOptions::allCases.size()> orderVersion_{-1, -1, -1, -1, -1};
    // How the last change of the list moved the rows, for the orders.
    struct CarriedRows {
        int version = -1;
        std::vector<int> rowNowOfRowBefore;
        std::vector<int> placed;
        // The rows of the list before that left, ascending, when the list
        // was changed where it stands.
        std::vector<std::size_t> removed;
        bool inOrder = false;
        // The rows kept, in an order carried over (only its memory is kept).
        std::vector<int> kept;
    } carried_;
    // For the flat list shown: where each row to show stands in it now
    // (only its memory is kept from one change to the next).
    std::vector<int> oldRows_;
    // The flat list's rows that leave and arrive in a splice (only their
    // memory is kept).
    std::vector<std::size_t> splicedOut_;
    std::vector<std::size_t> splicedIn_;
    std::vector<std::pair<std::string, std::vector<char>>> matchingByQuery_;
    // Lists of marks no search holds any more, kept for their memory.
    std::vector<std::vector<char>> spareMatching_;
    int matchingVersion_ = -1;
    // The sets among the rows before any search, and the copy counts.
    std::pair<int, int> setsFor_{-1, -1};
    std::vector<LargeFileCategoryFilter::Section> allSections_;
    // Their name order's keys, made when first needed, and their search
    // texts folded as a search compares them, made when the row arrives.
    std::vector<KeptNameKey> nameKeys_;
    std::vector<std::string_view> foldedTexts_;
    // Where the folded texts are kept, side by side.
    TextArena searchTexts_;
    // `usedBytes`: the bytes of `texts`, when the caller knows them.
    void keepSearchTextsCompact(std::vector<std::string_view>& texts,
                                std::optional<std::size_t> usedBytes = std::nullopt);
    // The bytes of the search texts in use, as last counted.
    std::size_t searchTextsUsed_ = 0;
    // What the chips and the sets' order read of each row, in the store's order.
    std::vector<RowFacts> rowFacts_;
    bool filesChanged_ = true;
    // Whether the last sharing of the files only took rows out and put rows
    // in where they stand (the rows kept keep their copies and ticks).
    bool splicedInPlace_ = false;
    // The store's count of publications of the rows shared last.
    std::optional<qint64> sharedPublication_;
    // Counted up on each change of the files and of the duplicate index.
    int filesVersion_ = 0;
    int indexVersion_ = 0;
    // Kept for the files, index and search they were found for.
    std::tuple<int, int, std::string> derivedFor_{-1, -1, {}};
    std::vector<LargeFileCategoryFilter::Section> unsortedSections_;
    std::vector<std::optional<int>> copyCounts_;
    // The files version whose counts moved with their rows as the list was
    // changed where it stands (-1 for none).
    int countsMovedFor_ = -1;
    // The counts a change replaced, kept (emptied) for their memory.
    std::vector<std::optional<int>> spareCopyCounts_;
    std::string chipStored_;
    // The sets listed (those the search leaves), and while they are
    // listed, their display order as places in that list. Each order is
    // kept for the files, index and search it was made for: a chip or order
    // changed back and forth puts no set in order again.
    const std::vector<LargeFileCategoryFilter::Section>* listedSections_ = &allSections_;
    std::vector<int> sectionOrder_;
    std::array<std::vector<int>, SortOptions::allCases.size()> sectionOrderBySort_;
    std::array<bool, SortOptions::allCases.size()> hasSectionOrder_{};
    std::tuple<int, int, std::string> sectionOrdersFor_{-1, -1, {}};
    // Scratch memory for ordering the sets, kept for the next time.
    std::vector<int> rankScratch_;
    std::vector<std::pair<int64_t, int>> keyedScratch_;
    void orderSections(const TabInputs& in);
    void makeSectionOrder(const TabInputs& in, std::vector<int>& order);
    bool makeSectionOrderByName(const TabInputs& in, std::vector<int>& order);
    // The chips, counted again only when the files, index, search or the
    // store's removable downloads changed.
    std::tuple<int, int, std::string, bool> chipRowFor_{-1, -1, {}, false};
    // What the chips count under no search, for the files version
    // `chipCountsFor_` (-1 for none), and what the last change of the list
    // where it stands took out and put in, for the version it made.
    ChipCounts chipCounts_;
    int chipCountsFor_ = -1;
    struct ChipDelta {
        int version = -1;
        ChipCounts counts;
    } chipDelta_;
    ChipCounts countChips(const TabInputs& in);
    std::vector<int> visibleIndices_;
    // The visible rows of the rebuild before, while a rebuild compares them
    // (kept for its memory between rebuilds).
    std::vector<int> shownIndices_;
    // Sets no longer listed under the search, kept for their memory.
    std::vector<LargeFileCategoryFilter::Section> spareSections_;
    ChipRow chipRow_;
    // By place in the store's list, whether the row is ticked: kept in step
    // with the store's selection, so that drawing a row looks up no id.
    std::vector<char> selectedMarks_;
    // What a change of the ticks finds, kept for its memory.
    struct SelectionScratch {
        std::vector<int> flipped;
        std::vector<char> rowFlipped;
        std::vector<int> rows;
    } selectionScratch_;
    std::string orderKey_;
    LargeFilesListModel rows_;
    LargeFileDuplicatesModel cards_;
};

}  // namespace vantorel::LargeFiles
