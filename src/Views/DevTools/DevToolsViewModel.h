#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "DevToolsListModel.h"
#include "DevToolsPlan.h"
#include "Services/Store/KestroStore.h"
#include "Utilities/FinderReveal.h"

namespace vantorel::DevTools {

// Where each live artefact id stands in the list of project groups it was
// made from: (group, artefact) indices by path, viewing the list's paths.
struct DevArtifactPlaces {
    const ProjectGroup* groups = nullptr;
    std::size_t groupCount = 0;
    std::unordered_multimap<std::string_view, std::pair<int, int>> byID;
};

// The roots of a list of project groups, viewing the list's paths.
struct DevLiveRoots {
    const ProjectGroup* groups = nullptr;
    std::size_t groupCount = 0;
    std::unordered_set<std::string_view> roots;
};

// The developer tools tab: the plan over the store's live and saved
// developer findings, the chips with their counts, the sort order, the
// safe-first select-all, the expanded project cards, what fills the list
// area when nothing is listed, and the rows' actions. The QML only lays
// these out.
class DevToolsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantorel::KestroStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(vantorel::DevTools::DevToolsListModel* rows READ rows CONSTANT)
    Q_PROPERTY(QString filter READ filter NOTIFY planChanged)
    Q_PROPERTY(QString sort READ sort NOTIFY planChanged)
    Q_PROPERTY(int allCount READ allCount NOTIFY planChanged)
    Q_PROPERTY(int safeCount READ safeCount NOTIFY planChanged)
    Q_PROPERTY(int checkFirstCount READ checkFirstCount NOTIFY planChanged)
    Q_PROPERTY(ContentState contentState READ contentState NOTIFY planChanged)
    Q_PROPERTY(bool showsHeaderRows READ showsHeaderRows NOTIFY planChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY planChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY planChanged)
    Q_PROPERTY(bool showsCleaningOverlay READ showsCleaningOverlay NOTIFY planChanged)
    Q_PROPERTY(QString selectAllTitle READ selectAllTitle NOTIFY planChanged)
    Q_PROPERTY(int selectAllState READ selectAllState NOTIFY planChanged)
    Q_PROPERTY(bool selectAllEnabled READ selectAllEnabled NOTIFY planChanged)
    Q_PROPERTY(QString checkFirstLinkTitle READ checkFirstLinkTitle NOTIFY planChanged)

public:
    // What fills the list area. QML reads enumeration members only when
    // they start with a capital.
    enum class ContentState { List, ScanStatus, NoData, EmptyFilter };
    Q_ENUM(ContentState)

    explicit DevToolsViewModel(QObject* parent = nullptr);

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    bool isLoading() const { return isLoading_; }
    void setIsLoading(bool loading);
    DevToolsListModel* rows() { return &rows_; }

    // The plan of the current lists; its select-all entries are handed to
    // `selectAllModel()`.
    const DevToolsPlan& plan() const { return plan_; }
    SafetyFilter storedFilter() const;
    SafetyFilter effectiveFilter() const;
    SortOption sortOption() const;
    QString filter() const;
    QString sort() const;
    int allCount() const { return plan_.chipCount(SafetyFilter::all); }
    int safeCount() const { return plan_.chipCount(SafetyFilter::safe); }
    int checkFirstCount() const { return plan_.chipCount(SafetyFilter::checkFirst); }
    ContentState contentState() const;
    bool isAwaitingFirstScan() const;
    bool showsHeaderRows() const { return !isAwaitingFirstScan(); }
    QString emptyTitle() const;
    QString emptyMessage() const;
    bool showsCleaningOverlay() const;

    const SelectAll& selectAllModel() const { return *selectAll_; }
    QString selectAllTitle() const;
    int selectAllState() const;
    bool selectAllEnabled() const;
    QString checkFirstLinkTitle() const;
    const std::set<std::string, std::less<>>& expandedProjectRoots() const { return expanded_; }

    // The metadata of a row still being worked out.
    bool isDevToolMetadataPending(const DevTool& tool) const;
    bool isArtifactMetadataPending(const ProjectCacheArtifact& artifact) const;
    // A tool any of whose folders lies beside uncommitted changes.
    bool toolShowsUncommitted(const DevTool& tool) const;

    // One key through the store's setters; a key that no longer resolves
    // selects nothing.
    void setSelected(const SelectAllKey& key, bool isSelected);
    void applySelectAll(const SelectAll::Change& change);

    Q_INVOKABLE void selectFilter(const QString& rawValue);
    Q_INVOKABLE void selectSort(const QString& rawValue);
    Q_INVOKABLE void toggleSelectAll();
    Q_INVOKABLE void selectCheckFirstItems();
    // A tool, simulator, runtime or artefact row's box, or a card's box.
    Q_INVOKABLE void toggleRow(int row);
    Q_INVOKABLE void toggleExpanded(int row);
    Q_INVOKABLE void resetRowToAutomatic(int row);
    // The row's context menu: maps with "kind" ("action", "submenu",
    // "separator"), "title", "path" (what to pass back) and "entries".
    Q_INVOKABLE QVariantList menuEntries(int row);
    Q_INVOKABLE void triggerMenuEntry(int row, const QString& path);

signals:
    void storeChanged();
    void isLoadingChanged();
    void planChanged();
    // A completed scan brings the first row to the top, once.
    void scrollToRowRequested(int row);

private:
    // What a project card shows of its group whatever the filter, sort or
    // selection, made once per publication of the group's list. The icon
    // value is shared by every row that draws it, not copied per row.
    struct GroupLook {
        // What it was made from: a group published again with the same
        // values keeps its look.
        std::string root;
        std::string displayName;
        std::vector<ProjectType> types;
        std::string largestPath;
        DeletableArtifactKind largestKind = DeletableArtifactKind::nodeModules;

        QVariant icon;
        QString title;
        QString iconLabel;
    };
    struct LookCache {
        struct TextHash {
            using is_transparent = void;
            std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
        };
        std::unordered_map<std::string, GroupLook, TextHash, std::equal_to<>> byRoot;
        // By index in the current list; cleared at each publication.
        std::vector<const GroupLook*> byIndex;
    };

    // What made the plan stale.
    enum class RebuildCause {
        // The store published one of the developer lists again.
        listsPublished,
        // Another order over the same lists, filter and selection.
        sortChanged,
        other,
    };
    void rebuild(RebuildCause cause = RebuildCause::other);
    // What a plan of the store's current lists is made from.
    PlanInputs planInputs(const Selections& selections) const;
    // The store moved some live artefacts' levels where they stand: the
    // plan, select-all and rows of those groups follow; false when the
    // plan no longer fits the lists.
    bool replanMovedLevels();
    void refreshMovedCards(const LevelMoves& moves);
    // A selection change applied to the plan, select-all and the rows it
    // touches; false when the plan no longer matches the store's lists.
    bool refreshSelection();
    // The list's rows; given the rows shown, the cards' rows are taken from
    // them (the plan holds the same cards in another order).
    std::vector<DevToolsListModel::Row> makeRows(std::vector<DevToolsListModel::Row>* shown = nullptr) const;
    void appendCardRows(std::vector<DevToolsListModel::Row>& rows, int cardIndex) const;
    // Card `cardIndex`'s rows moved from `shown[at]` on, its artefact rows
    // in the card's order; false, with nothing moved, when they do not match.
    bool moveCardRows(std::vector<DevToolsListModel::Row>& rows, int cardIndex,
                      std::vector<DevToolsListModel::Row>& shown, int at) const;
    // What an artefact row shows of its finding's state: box, pending, git
    // marker, override.
    void markArtifactRow(DevToolsListModel::Row& line, const ProjectCacheArtifact& artifact) const;
    // The shown artefact rows taking their findings' state again, where the
    // findings changed in nothing else.
    void refreshArtifactRows();
    // A row's text or icon, made from the finding its record names; a record
    // that no longer matches the store draws nothing.
    QVariant rowValue(const DevToolsListModel::Row& row, DevToolsListModel::Role role) const;
    const GroupLook& lookOf(const ProjectGroup& group, int index, bool isFromLastScan) const;
    // A tool row's icon value, made once per publication of its list.
    QVariant toolIcon(const DevTool& tool, int index, bool isFromLastScan) const;
    // Where each live artefact id stands: (group, artefact) indices, for
    // the list of groups it was made from.
    using ArtifactPlaces = DevArtifactPlaces;
    const ArtifactPlaces& liveArtifactsByID() const;
    void onScanPhaseChanged();
    // The live finding a row stands for, checked by index and id.
    const DevTool* liveTool(const DevToolsListModel::Row& row) const;
    const SimulatorDevice* liveSimulator(const DevToolsListModel::Row& row) const;
    const SimulatorRuntime* liveRuntime(const DevToolsListModel::Row& row) const;
    std::optional<std::pair<int, int>> liveArtifact(const DevToolsListModel::Row& row) const;
    std::optional<int> liveGroup(const DevToolsListModel::Row& row) const;
    std::vector<ScanRowMenuEntry> menuOf(int row);

    QPointer<KestroStore> store_;
    std::vector<QMetaObject::Connection> connections_;
    bool isLoading_ = false;
    DevToolsPlan plan_;
    std::optional<SelectAll> selectAll_;
    DevToolsListModel rows_;
    std::set<std::string, std::less<>> expanded_;
    // The selection the plan was made from, so a change names what it touched.
    Selections planSelections_;
    SafetyFilter planFilter_ = SafetyFilter::safe;
    mutable LookCache liveLooks_;
    mutable LookCache savedLooks_;
    mutable std::vector<QVariant> liveToolIcons_;
    mutable std::vector<QVariant> savedToolIcons_;
    mutable std::optional<ArtifactPlaces> liveArtifactsByID_;
    // Made again whenever the store holds another list of groups.
    std::optional<DevLiveRoots> liveRoots_;
    // The project lists' sort keys, made once per publication of either.
    std::optional<ProjectSortKeys> sortKeys_;
    KestroStore::ScanPhase lastPhase_ = KestroStore::ScanPhase::idle;
    // Whether plan_ was made from the store's current lists, so what depends
    // on them alone can be taken from it.
    bool planMatchesLists_ = false;
    // The list of project groups plan_ was made from (only compared).
    const std::vector<ProjectGroup>* planGroups_ = nullptr;
};

}  // namespace vantorel::DevTools
