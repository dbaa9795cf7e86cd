/*
 * Turns the store's developer findings into the rows, header state and menus of one screen. A
 * store signal leads to `rebuild`, which makes `plan_`, hands the plan's select-all entries to
 * `selectAll_`, and lets `makeRows` turn the plan into `rows_`. Ticks, moved safety levels and git
 * states take shorter paths that edit the plan and rows in place and fall back to a whole rebuild
 * when positions no longer fit. Rows carry ids and positions rather than texts: `rowValue` finds
 * the finding again when a row is drawn. Plan keys and several caches view strings inside the
 * store's lists, so they must be replaced when a list is published.
 */
#include "DevToolsViewModel.h"

#include <QTimer>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "Platform/UserDefaults.h"
#include "Services/BrandIcons/BrandIconMapping.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/State/QtText.h"
#include "Views/AppCaches/AppCachesListPlan.h"
#include "Views/Kit/AdaptiveBrandIconImage.h"
#include "Views/PageHeaders/SubtitleCounts.h"
#include "Views/Results/ScanRowMenus.h"

namespace vantorel::DevTools {

namespace {

using DevRow = DevToolsListModel::Row;
using DevKind = DevToolsListModel::Kind;

QString devText(std::string_view text) {
    return qtText(localized(text));
}

// Made once: every row carries one of three texts, shared.
QString devLevel(SafetyLevel level) {
    // Filled in the order of `allSafetyLevels` but read by the numeric value of `level`, so that
    // list has to name the levels in enum order from 0. Out of step, a row would be given the text
    // of another level. Copies of a QString share their data, so the rows cost no text each.
    static const std::array<QString, 3> texts = [] {
        std::array<QString, 3> made;
        for (std::size_t k = 0; k < allSafetyLevels.size(); ++k) {
            const auto raw = rawValue(allSafetyLevels[k]);
            made[k] = QString::fromLatin1(raw.data(), qsizetype(raw.size()));
        }
        return made;
    }();
    return texts[static_cast<std::size_t>(level)];
}

// 0 none, 1 "Can be rebuilt", 2 "Check support files".
int devReinstallBadge(ReinstallSafetyStatus status) {
    switch (status) {
    case ReinstallSafetyStatus::reinstallable:
        return 1;
    case ReinstallSafetyStatus::missingLockfile:
        return 2;
    case ReinstallSafetyStatus::notApplicable:
        return 0;
    }
    // Reached only by a value outside the three enumerators; it then shows no badge.
    return 0;
}

// The default -1 means the row stands for no finding. The lookups that resolve a row reject a
// negative index, so headers, placeholders and the spacer never reach into a list.
DevRow devRow(DevKind kind, std::string key, std::string id = {}, std::string groupID = {}, int index = -1,
              int artifactIndex = -1, bool isFromLastScan = false) {
    DevRow row;
    row.kind = kind;
    row.key = std::move(key);
    row.id = std::move(id);
    row.groupID = std::move(groupID);
    row.index = index;
    row.artifactIndex = artifactIndex;
    row.isFromLastScan = isFromLastScan;
    return row;
}

// The summary follows the shown artefacts and their order.
std::size_t devSummaryStamp(const ProjectCard& card) {
    // The row holds this number instead of the summary text, so a change of the shown artefacts
    // shows up as a change of the row. Order counts: {2, 0} gives 2, then 2*31+2 = 64, then
    // 64*31+0 = 1984, while {0, 2} gives 62 and then 1924. Long lists wrap around, which unsigned
    // arithmetic allows.
    std::size_t stamp = card.visibleArtifactIndices.size();
    for (const int k : card.visibleArtifactIndices) stamp = stamp * 31 + static_cast<std::size_t>(k);
    return stamp;
}

int devTriState(SelectAllTriState state) {
    return static_cast<int>(state);
}

// The ids in one of the two sets and not the other.
std::vector<std::string> devChangedIDs(const std::set<std::string>& before, const std::set<std::string>& after) {
    // The algorithm needs both ranges sorted, which a `std::set` is. {a, b} against {b, c} gives
    // {a, c}. The result owns its strings, so the caller may overwrite `before` while still
    // reading it.
    std::vector<std::string> changed;
    std::ranges::set_symmetric_difference(before, after, std::back_inserter(changed));
    return changed;
}

// What the brand icon of a project needs: its root, its types and its
// largest artefact's kind and path; nothing else of the group is copied.
QVariant devIconValue(const ProjectGroup& group) {
    // With only the largest artefact in it, the slim group still yields that artefact when the
    // icon is worked out from it. A group without artefacts leaves the list empty.
    ProjectGroup icon;
    icon.displayName = group.displayName;
    icon.rootPath = group.rootPath;
    icon.inferredTypes = group.inferredTypes;
    if (const auto* largest = BrandIconMapping::largestArtifact(group)) {
        ProjectCacheArtifact artifact;
        artifact.kind = largest->kind;
        artifact.path = largest->path;
        artifact.projectRoot = largest->projectRoot;
        artifact.sizeBytes = largest->sizeBytes;
        icon.artifacts.push_back(std::move(artifact));
    }
    return QVariant::fromValue(std::move(icon));
}

// What a finding's texts are drawn from, besides the finding itself.
void devFillFinding(DevRow& row, const SafetyInfo& info, int64_t bytes) {
    row.bytes = bytes;
    row.level = static_cast<int>(info.level);
}

// `paths` and `standardizedPaths` are read as pairs, so only as many as both lists have are used.
// Sizes are found by the standardized path, while the location keeps the path as it was found.
std::vector<ScanRowLocation> devToolLocations(const DevTool& tool) {
    std::vector<ScanRowLocation> locations;
    const auto count = std::min(tool.paths.size(), tool.standardizedPaths.size());
    for (std::size_t k = 0; k < count; ++k) {
        std::optional<int64_t> size;
        // The tool's total may stand in for a missing size only when there is a single path, since
        // the two are then the same. With two paths and a recorded size of 300 for the first, the
        // locations get 300 and no size, rather than the total shown twice.
        if (const auto it = tool.pathSizeBytesByPath.find(tool.standardizedPaths[k]);
            it != tool.pathSizeBytesByPath.end())
            size = it->second;
        else if (tool.paths.size() == 1)
            size = tool.sizeBytes;
        locations.push_back({tool.paths[k], size});
    }
    return locations;
}

}  // namespace

DevToolsViewModel::DevToolsViewModel(QObject* parent) : QObject(parent) {
    // The header getters dereference `selectAll_` without a check, so it must hold a value before
    // any store is set.
    selectAll_.emplace(std::vector<SelectAll::Entry>{}, SafetyFilter::safe);
    rows_.setTextSource([this](const DevRow& row, DevToolsListModel::Role role) { return rowValue(row, role); });
}

// Everything tied to the old store goes before the new one is listened to: the connections first,
// then the caches whose views and positions refer to its lists. `planMatchesLists_` is lowered so
// that the next plan takes no chip counts from a plan of the other store.
void DevToolsViewModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    store_ = store;
    liveLooks_ = {};
    savedLooks_ = {};
    liveToolIcons_.clear();
    savedToolIcons_.clear();
    liveArtifactsByID_.reset();
    liveRoots_.reset();
    sortKeys_.reset();
    planMatchesLists_ = false;
    if (store_) {
        auto rebuildOn = [&](auto* sender, auto signal) {
            connections_.push_back(connect(sender, signal, this, [this] { rebuild(); }));
        };
        auto* s = store_.data();
        // The cause matters: with `listsPublished`, `rebuild` does not offer the old plan for
        // reuse, and the row model is told that the findings themselves may have changed.
        const auto published = [this] { rebuild(RebuildCause::listsPublished); };
        connections_.push_back(connect(s, &KestroStore::simulatorDevicesChanged, this, published));
        connections_.push_back(connect(s, &KestroStore::runningSimulatorDevicesChanged, this, published));
        connections_.push_back(connect(s, &KestroStore::simulatorRuntimesChanged, this, published));
        // Three ways out, from the cheapest: redraw the artefact rows, remake the cards whose
        // levels moved, or drop what was derived from the groups and rebuild. The first two hold
        // only while the plan was made from the very same vector, which is why its address is
        // compared.
        connections_.push_back(connect(s, &KestroStore::projectGroupsChanged, this, [this] {
            // Git states alone, in the very list the plan was made from: no
            // card, key, chip or entry moves; only the artefact rows that
            // show a git state draw anew.
            const bool samePlanList = planMatchesLists_ && planGroups_ == &store_->projectGroups();
            if (store_->isPublishingGitStatesOnly() && samePlanList) {
                refreshArtifactRows();
                return;
            }
            // Uncommitted work moved some levels too: only their groups' cards
            // are made again.
            if (store_->isPublishingGitStatesAndLevelsOnly() && samePlanList && replanMovedLevels()) return;
            // Only the looks by position are dropped; those by root stay, so a project that is
            // still there keeps its icon value. The other three caches are reset outright because
            // they recognise a list by address and count, and a new list can have both in common
            // with the old one.
            liveLooks_.byIndex.clear();
            liveArtifactsByID_.reset();
            liveRoots_.reset();
            sortKeys_.reset();
            rebuild(RebuildCause::listsPublished);
        }));
        connections_.push_back(connect(s, &KestroStore::devToolsChanged, this, [this] {
            // `toolIcon` compares only ids, so a tool republished under the same id would
            // otherwise keep an icon made from its earlier contents.
            liveToolIcons_.clear();
            rebuild(RebuildCause::listsPublished);
        }));
        connections_.push_back(connect(s, &KestroStore::lastScanRowsChanged, this, [this] {
            savedLooks_.byIndex.clear();
            savedToolIcons_.clear();
            // The sort keys cover live and saved groups in one table, so a change of either list
            // makes them stale.
            sortKeys_.reset();
            rebuild(RebuildCause::listsPublished);
        }));
        rebuildOn(s, &KestroStore::devToolRepoStatusByPathChanged);
        rebuildOn(s, &KestroStore::pendingDevToolSizeIDsChanged);
        rebuildOn(s, &KestroStore::pendingProjectArtifactPathsChanged);
        rebuildOn(s, &KestroStore::isEnrichingDeveloperChanged);
        rebuildOn(s, &KestroStore::isScanningProjectsChanged);
        rebuildOn(s, &KestroStore::userOverridePathsChanged);
        rebuildOn(s, &KestroStore::safetyFilterVisitTabChanged);
        rebuildOn(s, &KestroStore::interactiveSafeCleanupRemovedPathsChanged);
        rebuildOn(s, &KestroStore::interactiveSafeCleanupTargetPathsChanged);
        rebuildOn(s, &KestroStore::isDeletingChanged);
        rebuildOn(s, &KestroStore::manualDeletionSessionChanged);
        rebuildOn(s, &KestroStore::gatesChanged);
        rebuildOn(s, &KestroStore::hasSessionCacheScanChanged);
        // A tick changes the rows it names, not the whole list.
        auto* selection = &store_->scanSelection();
        // All four selection signals share one handler. It compares every kind of id with what the
        // plan last saw, so it does not matter which signal arrives first; a false return means
        // the plan no longer fits and everything is made again.
        const auto refreshOn = [&](auto signal) {
            connections_.push_back(connect(selection, signal, this, [this] {
                if (!refreshSelection()) rebuild();
            }));
        };
        refreshOn(&ScanSelection::devToolIDsChanged);
        refreshOn(&ScanSelection::artifactIDsChanged);
        refreshOn(&ScanSelection::simulatorIDsChanged);
        refreshOn(&ScanSelection::simulatorRuntimeIDsChanged);
        connections_.push_back(connect(s, &KestroStore::scanPhaseChanged, this, [this] { onScanPhaseChanged(); }));
        // Starting from the store's present phase keeps a scan that had already completed from
        // counting as just arrived in `onScanPhaseChanged`, which would scroll the list.
        lastPhase_ = store_->scanPhase();
    }
    // Runs for a null store too: the plan is then made from empty lists and `makeRows` returns
    // nothing, which clears the screen.
    rebuild(RebuildCause::listsPublished);
    emit storeChanged();
}

void DevToolsViewModel::setIsLoading(bool loading) {
    // `planChanged` is sent as well because `contentState` reads this flag. The rows need no
    // remaking: loading chooses between the states without a list and never decides whether the
    // list is shown.
    if (isLoading_ == loading) return;
    isLoading_ = loading;
    emit isLoadingChanged();
    emit planChanged();
}

SafetyFilter DevToolsViewModel::storedFilter() const {
    if (!store_) return SafetyFilter::safe;
    return PageHeaders::parsedSafetyFilter(PageHeaders::storedFilterText(*store_, filterKey));
}

SafetyFilter DevToolsViewModel::effectiveFilter() const {
    // The same reading the page header's subtitle makes.
    return store_ ? PageHeaders::devToolsSafetyFilter(*store_) : SafetyFilter::safe;
}

SortOption DevToolsViewModel::sortOption() const {
    if (!store_) return SortOption::sizeDesc;
    return AppCaches::storedSortOption(PageHeaders::storedFilterText(*store_, sortKey));
}

QString DevToolsViewModel::filter() const {
    const auto raw = SafetyFilters::rawValue(effectiveFilter());
    return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

QString DevToolsViewModel::sort() const {
    const auto raw = SortOptions::rawValue(sortOption());
    return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

// `PlanInputs` keeps references to the lists and a pointer to `selections`, so the caller's object
// must outlive the returned value; a temporary must not be passed. For the same reason the empty
// lists used without a store are static rather than local.
PlanInputs DevToolsViewModel::planInputs(const Selections& selections) const {
    static const std::vector<DevTool> noTools;
    static const std::vector<SimulatorDevice> noDevices;
    static const std::vector<SimulatorRuntime> noRuntimes;
    static const std::vector<ProjectGroup> noGroups;
    static const LastScanRows noSaved;
    // Filled by position, in the order `PlanInputs` declares its members. The two simulator lists
    // have the same type, so swapping them would still compile.
    PlanInputs inputs{store_ ? store_->devTools() : noTools,
                      store_ ? store_->simulatorDevices() : noDevices,
                      store_ ? store_->runningSimulatorDevices() : noDevices,
                      store_ ? store_->simulatorRuntimes() : noRuntimes,
                      store_ ? store_->projectGroups() : noGroups,
                      store_ ? store_->lastScanRows() : noSaved,
                      effectiveFilter(),
                      sortOption(),
                      &selections,
                      store_ && store_->isScanningProjects(),
                      {}};
    // Left empty when the cleanup has no targets, which is how the planner is told that no row has
    // to be treated as already removed.
    if (store_ && !store_->interactiveSafeCleanupTargetPaths().empty())
        inputs.isRemovedBySafeCleanup = [this](const std::vector<std::string>& paths) {
            return store_->isVisuallyRemovedBySafeCleanup(paths);
        };
    return inputs;
}

// Brings plan, select-all and rows into line with the store, in that order, since rows are built
// and drawn from `plan_`. A changed sort alone takes a shortcut that reorders the existing plan
// and rows; every other cause makes a new plan.
void DevToolsViewModel::rebuild(RebuildCause cause) {
    Selections selections;
    if (store_) {
        const auto& selection = store_->scanSelection();
        selections = {selection.devToolIDs(), selection.artifactIDs(), selection.simulatorIDs(),
                      selection.simulatorRuntimeIDs()};
    }
    auto inputs = planInputs(selections);
    // Chips count the lists alone; a new sort changes no select-all entry
    // either (the select-all follows each tick as it happens).
    if (store_ && !store_->lastScanRows().projectGroups.empty()) {
        // The set of live roots is kept between plans and gathered only when the last scan left
        // project groups. It holds views of the groups' paths, so it is made again when the list
        // stands at another address or has another length.
        const auto& groups = store_->projectGroups();
        if (!liveRoots_ || liveRoots_->groups != groups.data() || liveRoots_->groupCount != groups.size()) {
            auto& made = liveRoots_.emplace();
            made.groups = groups.data();
            made.groupCount = groups.size();
            made.roots.reserve(groups.size());
            for (const auto& group : groups) made.roots.insert(group.rootPath.native());
        }
        inputs.liveRoots = &liveRoots_->roots;
    }
    // Reuse needs a plan of this store's present lists. Keeping the select-all asks for more: the
    // cause must be the sort, and the filter in effect must be the one planned with. If a new sort
    // arrives together with another filter, the chip counts are still reused but the entries are
    // made again.
    const bool sameLists = store_ && planMatchesLists_ && cause != RebuildCause::listsPublished;
    if (sameLists) inputs.previousOfSameLists = &plan_;
    inputs.keepsSelectAll = sameLists && cause == RebuildCause::sortChanged && inputs.filter == planFilter_;
    // The keys are per list, not per order, so a new sort finds them ready; they are laid out
    // again only when either group list is another one.
    if (store_ && (!sortKeys_ || !sortKeys_->isFor(inputs.groups, inputs.saved.projectGroups)))
        sortKeys_ = makeProjectSortKeys(inputs.groups, inputs.saved.projectGroups);
    if (inputs.keepsSelectAll) {
        // The same cards and rows in another order: nothing is made again.
        plan_ = reorderedPlan(std::move(plan_), inputs, *sortKeys_);
        // The model hands over its present rows so that `makeRows` can move the cards' rows
        // instead of building them. `plan_` must already be in the new order here, because the
        // rows are laid out along it.
        rows_.applyReordered([this](std::vector<DevRow> shown) { return makeRows(&shown); });
        emit planChanged();
        return;
    }
    // `inputs` may point at `plan_` through `previousOfSameLists`, so the old plan has to stay
    // whole until the new one is finished.
    auto plan = makePlan(inputs);
    plan_ = std::move(plan);
    // These record what the plan stands for: the list by address, the filter, and below them the
    // selection. The in-place paths compare against them to decide whether they may edit this plan
    // at all.
    planMatchesLists_ = store_ != nullptr;
    planGroups_ = store_ ? &store_->projectGroups() : nullptr;
    planFilter_ = inputs.filter;
    if (!inputs.keepsSelectAll) {
        planSelections_ = std::move(selections);
        // Handed over, not copied: the select-all keeps them from here.
        selectAll_.emplace(std::move(plan_.selectAllEntries), inputs.filter);
    }
    // A moved-from vector has no promised contents, so it is emptied by hand.
    // `firstEntryOfLiveGroup` keeps its meaning: its positions now count into the entries that
    // `selectAll_` holds.
    plan_.selectAllEntries.clear();
    rows_.apply(makeRows(), cause == RebuildCause::listsPublished ? DevToolsListModel::Change::findingsPublished
                            : cause == RebuildCause::sortChanged  ? DevToolsListModel::Change::reordered
                                                                  : DevToolsListModel::Change::sameFindings);
    emit planChanged();
}

// Returns false when the plan cannot be brought up to date in place, and the caller then does a
// whole rebuild. That is so without sort keys, with another filter than the planned one, or when
// the planner finds that the plan belongs to other lists.
bool DevToolsViewModel::replanMovedLevels() {
    if (!sortKeys_ || effectiveFilter() != planFilter_) return false;
    // The selection the plan was made from is the store's: each change of
    // it reached the plan as it happened.
    const auto inputs = planInputs(planSelections_);
    // A copy, because the entries belong to `selectAll_`. It replaces them only if some group
    // really moved; otherwise it is dropped, and only the artefact rows are drawn again.
    auto entries = selectAll_->entries();
    const auto moves = DevTools::replanMovedLevels(plan_, entries, inputs, *sortKeys_);
    if (!moves) return false;
    if (!moves->groups.empty()) {
        selectAll_.emplace(std::move(entries), planFilter_);
        refreshMovedCards(*moves);
    }
    refreshArtifactRows();
    emit planChanged();
    return true;
}

// Works in two passes: rows for all moved cards are made and checked first, and only if every card
// fits are they written. A single misfit therefore never leaves the list half updated. The final
// redraw is needed because the summary stamp covers which artefacts are shown and in what order,
// but not their levels.
void DevToolsViewModel::refreshMovedCards(const LevelMoves& moves) {
    // Each moved card's rows where they stand, when the card shows as many
    // rows as before; else the list is made again and applied.
    std::vector<std::pair<int, std::vector<DevRow>>> updates;
    // A card that came or went shifts the rows below it, so positions are not worth trying then.
    bool inPlace = !moves.cardsCameOrWent;
    const auto& shown = rows_.rows();
    for (const int g : moves.groups) {
        const int c = plan_.cardOfLiveGroup[g];
        if (!inPlace) break;
        if (c < 0) continue;
        std::vector<DevRow> made;
        appendCardRows(made, c);
        const int at = made.empty() ? -1 : rows_.rowOf(made.front().key);
        // The new rows must lie within the list and, one by one, bear the same keys as the rows
        // they replace. `at` is -1 when the card made no rows or is not shown, and the order of
        // the tests keeps that from being used as a position.
        inPlace = at >= 0 && at + made.size() <= shown.size();
        for (std::size_t k = 0; inPlace && k < made.size(); ++k) inPlace = shown[at + k].key == made[k].key;
        const auto after = static_cast<std::size_t>(at) + made.size();
        // Catches a card that used to show more rows than now. With the card at row 4 and
        // artefacts at 5 to 7, a new set of three rows ends before row 7; that row is still an
        // artefact of the same group, so the list has to be made again.
        inPlace = inPlace && (after == shown.size() || shown[after].kind != DevKind::artifactRow ||
                              shown[after].groupID != made.front().groupID);
        updates.emplace_back(at, std::move(made));
    }
    if (inPlace) {
        for (auto& [at, made] : updates)
            for (std::size_t k = 0; k < made.size(); ++k) rows_.updateRow(at + static_cast<int>(k), std::move(made[k]));
    } else {
        rows_.apply(makeRows());
    }
    // A card's summary reads its artefacts' levels: drawn anew.
    for (const int g : moves.groups)
        if (const int c = plan_.cardOfLiveGroup[g]; c >= 0)
            if (const int at = rows_.rowOf("project:" + std::string(plan_.projects[c].key.id)); at >= 0)
                rows_.redrawRow(at);
}

// A size still being measured always counts as pending. Otherwise the question is open only while
// enrichment runs, and until every path of the tool has a repository status; once enrichment ends,
// a path without one no longer keeps the row waiting.
bool DevToolsViewModel::isDevToolMetadataPending(const DevTool& tool) const {
    if (!store_) return false;
    if (store_->pendingDevToolSizeIDs().contains(tool.id)) return true;
    if (!store_->isEnrichingDeveloper()) return false;
    const auto& statuses = store_->devToolRepoStatusByPath();
    for (const auto& path : tool.paths)
        if (statuses.empty() || !statuses.contains(standardizedPath(path))) return true;
    return false;
}

bool DevToolsViewModel::isArtifactMetadataPending(const ProjectCacheArtifact& artifact) const {
    // An unknown git state is taken as not yet read only during enrichment; afterwards it is
    // simply the answer.
    return store_ && store_->isEnrichingDeveloper() && artifact.gitStatus == GitWorktreeStatus::unknown;
}

bool DevToolsViewModel::toolShowsUncommitted(const DevTool& tool) const {
    if (!store_) return false;
    const auto& statuses = store_->devToolRepoStatusByPath();
    return std::ranges::any_of(tool.paths, [&](const std::filesystem::path& path) {
        const auto it = statuses.find(standardizedPath(path));
        return it != statuses.end() && it->second == GitWorktreeStatus::dirty;
    });
}

// Lays the plan out from top to bottom: tools, simulators, runtimes, project cards, placeholders,
// and a spacer as the last row. Given `shown`, the present rows, it moves each card's rows out of
// them where they still fit and leaves them emptied; all other rows are made new. Without a store,
// or when the content state is not the list, the result is empty.
std::vector<DevToolsListModel::Row> DevToolsViewModel::makeRows(std::vector<DevRow>* shown) const {
    std::vector<DevRow> rows;
    if (!store_) return rows;
    if (contentState() != ContentState::List) return rows;
    const auto& selection = store_->scanSelection();
    const auto& overrides = store_->userOverridePaths();
    const auto& saved = store_->lastScanRows();
    const bool enriching = store_->isEnrichingDeveloper();
    // The 8 covers the most extra rows there can be: three section headers, three searching
    // placeholders, the trailing one and the spacer. Rows of expanded cards are not counted, so
    // the vector may still grow.
    rows.reserve(plan_.tools.size() + plan_.simulators.size() + plan_.runningSimulatorIndices.size() +
                 plan_.runtimes.size() + plan_.projects.size() + 8);

    for (const auto& key : plan_.tools) {
        const auto& list = key.isFromLastScan ? saved.devTools : store_->devTools();
        // The position is only a shortcut; the id decides. A key that no longer matches its list
        // is left out rather than drawn with another tool's data.
        if (key.index < 0 || key.index >= static_cast<int>(list.size()) || list[key.index].id != key.id) continue;
        const auto& tool = list[key.index];
        auto row = devRow(DevKind::tool, "tool:" + tool.id, tool.id, {}, key.index, -1, key.isFromLastScan);
        devFillFinding(row, tool.safetyInfo, tool.sizeBytes);
        row.reinstallBadge = devReinstallBadge(tool.reinstallSafety);
        row.topMargin = 0;
        // Selection, reset and override apply to live findings only, so a row from the last scan
        // keeps the defaults of `Row`. The uncommitted mark waits until the repository statuses
        // are in, so it does not appear while the row still counts as pending.
        if (!key.isFromLastScan) {
            const bool pending = isDevToolMetadataPending(tool);
            row.isSelected = selection.devToolIDs().contains(tool.id);
            row.isMetadataPending = pending;
            row.showsUncommittedChanges = !pending && toolShowsUncommitted(tool);
            row.canReset = !tool.paths.empty();
            const auto overridePath = tool.primaryOverridePath();
            row.isUserOverride = overridePath && overrides.contains(standardizedPath(*overridePath));
            row.isEnabled = tool.isDetected;
        }
        rows.push_back(std::move(row));
    }

    const auto header = [&](const char* id, bool permanent) {
        auto row = devRow(DevKind::sectionHeader, std::string("header:") + id, id);
        row.showsPermanentNotice = permanent;
        // Only the section that opens the list goes without the gap. If a tool comes first,
        // `firstRowID` is "tool:" and its id, which matches no section name, so every header gets
        // 16.
        row.topMargin = plan_.firstRowID == std::string(id) ? 0 : 16;
        return row;
    };
    const auto simulatorRow = [&](const SimulatorDevice& device, DevKind kind, int index, bool fromLastScan) {
        const std::string prefix = kind == DevKind::runningSimulator ? "running:" : "simulator:";
        auto row = devRow(kind, prefix + device.id, device.id, {}, index, -1, fromLastScan);
        // Unsized: drawn as still being worked out.
        devFillFinding(row, device.safetyInfo, device.sizeOnDisk.value_or(-1));
        // A running simulator is listed for information: no bulk selection, no tick and no pending
        // state.
        row.allowsBulkSelection = kind != DevKind::runningSimulator;
        if (kind == DevKind::simulator && !fromLastScan) {
            row.isSelected = selection.simulatorIDs().contains(device.id);
            row.isMetadataPending = !device.sizeOnDisk && enriching;
        }
        return row;
    };
    if (plan_.simulatorSectionVisible) {
        rows.push_back(header("simulators", true));
        for (const auto& key : plan_.simulators) {
            const auto& list = key.isFromLastScan ? saved.simulatorDevices : store_->simulatorDevices();
            if (key.index >= static_cast<int>(list.size()) || list[key.index].id != key.id) continue;
            rows.push_back(simulatorRow(list[key.index], DevKind::simulator, key.index, key.isFromLastScan));
        }
        for (const int k : plan_.runningSimulatorIndices)
            rows.push_back(simulatorRow(store_->runningSimulatorDevices()[k], DevKind::runningSimulator, k, false));
    }
    if (plan_.runtimeSectionVisible) {
        rows.push_back(header("runtimes", true));
        for (const auto& key : plan_.runtimes) {
            const auto& list = key.isFromLastScan ? saved.simulatorRuntimes : store_->simulatorRuntimes();
            if (key.index >= static_cast<int>(list.size()) || list[key.index].id != key.id) continue;
            const auto& runtime = list[key.index];
            auto row =
                devRow(DevKind::runtime, "runtime:" + runtime.id, runtime.id, {}, key.index, -1, key.isFromLastScan);
            devFillFinding(row, runtime.safetyInfo, runtime.sizeBytes);
            if (!key.isFromLastScan) row.isSelected = selection.simulatorRuntimeIDs().contains(runtime.id);
            rows.push_back(std::move(row));
        }
    }

    if (plan_.projectsSection != ProjectsSection::hidden) {
        // The header's status text is read from the plan when it is drawn, so the row itself must
        // change with the count for a redraw to be noticed. None found gives 1 and three found
        // give 4, so a running search never has the stamp 0.
        auto projects = header("projects", false);
        // The search status is drawn from the count found.
        if (plan_.projectSearchFound) projects.textStamp = static_cast<std::size_t>(*plan_.projectSearchFound) + 1;
        rows.push_back(std::move(projects));
    }
    // Where each card's row stands among the shown rows, by live and saved group.
    std::array<std::vector<int>, 2> shownCardRows;
    // Without `shown` both tables stay empty, the lookup below yields -1 for each card, and all
    // cards are built new. Live and saved groups need a table each because their indices count in
    // different lists.
    if (shown) {
        shownCardRows[0].assign(store_->projectGroups().size(), -1);
        shownCardRows[1].assign(saved.projectGroups.size(), -1);
        for (int at = 0; at < static_cast<int>(shown->size()); ++at) {
            const auto& row = (*shown)[at];
            auto& places = shownCardRows[row.isFromLastScan ? 1 : 0];
            if (row.kind == DevKind::projectCard && row.index >= 0 && row.index < static_cast<int>(places.size()))
                places[row.index] = at;
        }
    }
    for (int c = 0; c < static_cast<int>(plan_.projects.size()); ++c) {
        const auto& key = plan_.projects[c].key;
        const auto& places = shownCardRows[key.isFromLastScan ? 1 : 0];
        const int at = key.index >= 0 && key.index < static_cast<int>(places.size()) ? places[key.index] : -1;
        // `moveCardRows` refuses before it has moved anything, so falling back to building the
        // card cannot lose or double a row.
        if (at < 0 || !moveCardRows(rows, c, *shown, at)) appendCardRows(rows, c);
    }
    const auto placeholder = [&](int number, int width) {
        auto row = devRow(DevKind::placeholderCard, "placeholder:" + std::to_string(number));
        row.placeholderWidth = width;
        return row;
    };
    // The numbers 0 to 2 are used here and 3 by the trailing placeholder, so their keys never
    // clash when both appear.
    if (plan_.projectsSection == ProjectsSection::searching)
        for (int k = 0; k < 3; ++k) rows.push_back(placeholder(k, searchingPlaceholderWidths[k]));
    if (plan_.showsTrailingPlaceholder) rows.push_back(placeholder(3, trailingPlaceholderWidth));
    rows.push_back(devRow(DevKind::bottomSpacer, "spacer"));
    return rows;
}

// Adds the card's own row and, if it is expanded, one row per shown artefact directly after it.
// `refreshMovedCards`, `moveCardRows` and `toggleExpanded` all rely on that unbroken run. An index
// outside the list adds nothing, so callers have to allow for an empty result.
void DevToolsViewModel::appendCardRows(std::vector<DevRow>& rows, int cardIndex) const {
    const auto& card = plan_.projects[cardIndex];
    const auto& list = card.key.isFromLastScan ? store_->lastScanRows().projectGroups : store_->projectGroups();
    // The plan was made from these lists; each value the row draws checks
    // its group again when it is drawn.
    if (card.key.index < 0 || card.key.index >= static_cast<int>(list.size())) return;
    const auto& group = list[card.key.index];
    std::string key = "project:";
    key += card.key.id;
    auto row = devRow(DevKind::projectCard, std::move(key), std::string(card.key.id), std::string(card.key.id),
                      card.key.index, -1, card.key.isFromLastScan);
    row.card = cardIndex;
    row.bytes = card.visibleBytes;
    row.level = static_cast<int>(card.level);
    row.textStamp = devSummaryStamp(card);
    // Cards from the last scan never open, so every artefact row belongs to a live group;
    // `refreshArtifactRows` depends on this when it reads the live list.
    const bool expanded = !card.key.isFromLastScan && expanded_.contains(card.key.id);
    row.isExpanded = expanded;
    row.selectState = devTriState(card.boxState);
    row.isSelected = card.boxState == SelectAllTriState::all;
    rows.push_back(std::move(row));
    if (!expanded) return;
    const std::string groupID(card.key.id);
    for (const int k : card.visibleArtifactIndices) {
        if (k >= static_cast<int>(group.artifacts.size())) break;
        const auto& artifact = group.artifacts[k];
        // The key names the group as well as the artefact, so the same path listed under two
        // projects still gives two distinct rows. `index` is the group's position and
        // `artifactIndex` the place within it.
        auto line = devRow(DevKind::artifactRow, "artifact:" + groupID + "|" + artifact.id(), artifact.id(), groupID,
                           card.key.index, k, false);
        devFillFinding(line, artifact.safetyInfo, artifact.sizeBytes);
        markArtifactRow(line, artifact);
        line.canReset = true;
        rows.push_back(std::move(line));
    }
    // `rows` holds at least the card row pushed above. If no artefact was shown, that card is the
    // last row and gets no mark.
    if (rows.back().kind == DevKind::artifactRow) rows.back().isLastInCard = true;
}

// Returns true when the card's rows were taken from `shown` and appended in the plan's order. All
// checks come before the first move, so on false `shown` is untouched and the caller can build the
// card instead.
bool DevToolsViewModel::moveCardRows(std::vector<DevRow>& rows, int cardIndex, std::vector<DevRow>& shown,
                                     int at) const {
    const auto& card = plan_.projects[cardIndex];
    auto& cardRow = shown[at];
    if (cardRow.kind != DevKind::projectCard || cardRow.groupID != card.key.id ||
        cardRow.isFromLastScan != card.key.isFromLastScan)
        return false;
    // An expanded card's artefact rows follow it, one per shown artefact.
    int end = at + 1;
    // Finds the end of the card's run by kind and group id. This has to happen before the card row
    // is moved away, since the loop reads its `groupID`.
    while (end < static_cast<int>(shown.size()) && shown[end].kind == DevKind::artifactRow &&
           shown[end].groupID == cardRow.groupID)
        ++end;
    const auto& order = card.visibleArtifactIndices;
    // Holds 16 positions without a heap list. An expanded card with more artefact rows is refused
    // below and built new, so the bound costs time, not rows.
    std::array<int, 2 * 8> taken{};
    const int count = end - at - 1;
    if (cardRow.isExpanded) {
        if (count != static_cast<int>(order.size()) || count > static_cast<int>(taken.size())) return false;
        for (int k = 0; k < count; ++k) {
            // Looks up the old row for each place in the new order. With the card at row 10,
            // artefacts 0, 1, 2 at rows 11 to 13 and a new order of {2, 0, 1}, `taken` becomes
            // {13, 11, 12}. An artefact without a row makes the whole move fail.
            const auto found = std::find_if(shown.begin() + at + 1, shown.begin() + end,
                                            [&](const DevRow& row) { return row.artifactIndex == order[k]; });
            if (found == shown.begin() + end) return false;
            taken[k] = static_cast<int>(found - shown.begin());
        }
    } else if (count != 0) {
        // A collapsed card that is followed by its own artefact rows is not in a state that can be
        // moved.
        return false;
    }
    // A new order changes just these two values of the card row: its place among the plan's cards,
    // which `rowValue` uses to find it, and the stamp of its summary. Selection and level stay as
    // they were.
    cardRow.card = cardIndex;
    cardRow.textStamp = devSummaryStamp(card);
    rows.push_back(std::move(cardRow));
    // Read from `rows.back()` because `cardRow` has been moved from by now.
    if (!rows.back().isExpanded) return true;
    for (int k = 0; k < count; ++k) {
        rows.push_back(std::move(shown[taken[k]]));
        // Set on every row, not only the last, since the row that used to close the card may now
        // stand in the middle.
        rows.back().isLastInCard = k + 1 == count;
    }
    return true;
}

// Fills in what can change while the finding stays the same, for new rows and for rows already
// shown. `line.id` must be set beforehand, as the selection is looked up by it. A path still being
// measured makes the row pending but does not hide the uncommitted mark; a git state not yet read
// does both.
void DevToolsViewModel::markArtifactRow(DevRow& line, const ProjectCacheArtifact& artifact) const {
    const bool pending = isArtifactMetadataPending(artifact);
    const auto path = standardizedPath(artifact.path);
    line.isSelected = store_->scanSelection().artifactIDs().contains(line.id);
    line.isMetadataPending = pending || store_->pendingProjectArtifactPaths().contains(path);
    line.showsUncommittedChanges = !pending && artifact.gitStatus == GitWorktreeStatus::dirty;
    line.isUserOverride = store_->userOverridePaths().contains(path);
}

// Redraws ticks, pending marks, git states and overrides of the artefact rows without touching
// their number or order. Levels and sizes are left alone: where levels moved, `refreshMovedCards`
// has dealt with them first.
void DevToolsViewModel::refreshArtifactRows() {
    const auto& groups = store_->projectGroups();
    const auto& shown = rows_.rows();
    for (int k = 0; k < static_cast<int>(shown.size()); ++k) {
        const auto& row = shown[k];
        if (row.kind != DevKind::artifactRow || row.index < 0 || row.index >= static_cast<int>(groups.size())) continue;
        const auto& artifacts = groups[row.index].artifacts;
        if (row.artifactIndex < 0 || row.artifactIndex >= static_cast<int>(artifacts.size())) continue;
        const auto& artifact = artifacts[row.artifactIndex];
        // The artefact at this position must still be the one the row was made for; otherwise the
        // row is passed over.
        if (artifact.path.native() != row.id) continue;
        auto line = row;
        markArtifactRow(line, artifact);
        rows_.updateRow(k, std::move(line));
    }
}

// Supplies the texts and icons of a row on demand, so that thousands of rows need not hold them.
// Each branch first finds the finding by position and confirms it by id; a row that has fallen
// behind the store's lists gets an empty value instead of a neighbour's text.
QVariant DevToolsViewModel::rowValue(const DevRow& row, DevToolsListModel::Role role) const {
    using Role = DevToolsListModel::Role;
    const bool isIcon = role == Role::IconSourceRole;
    // The kind of emptiness depends on the role: an invalid value for an icon, an empty string for
    // a text.
    const QVariant nothing = isIcon ? QVariant() : QVariant(QString());
    if (!store_) return nothing;
    const auto& saved = store_->lastScanRows();
    // Returns a pointer into the given list, or null when the position is out of range or holds
    // something other than the row's finding. The cast in the null case gives both returns the
    // same type.
    const auto listed = [&](const auto& list, const auto& matches) -> const auto* {
        using Item = std::remove_cvref_t<decltype(list[0])>;
        if (row.index < 0 || row.index >= static_cast<int>(list.size()) || !matches(list[row.index]))
            return static_cast<const Item*>(nullptr);
        return &list[row.index];
    };
    const auto sameID = [&](const auto& item) { return item.id == row.id; };
    // A finding's texts, its size given apart (a device may have none yet).
    const auto finding = [&](const SafetyInfo& info, std::optional<int64_t> bytes) -> QVariant {
        switch (role) {
        case Role::TitleRole:
            return devText(info.headline.view());
        case Role::ExplanationRole:
            return devText(info.explanation.view());
        case Role::FormattedSizeRole:
            return bytes ? qtText(formatBytes(*bytes)) : devText("Calculating…");
        case Role::SafetyLevelRole:
            return devLevel(info.level);
        default:
            return nothing;
        }
    };
    switch (row.kind) {
    case DevKind::tool: {
        const auto* tool = listed(row.isFromLastScan ? saved.devTools : store_->devTools(), sameID);
        if (!tool) return nothing;
        if (isIcon) return toolIcon(*tool, row.index, row.isFromLastScan);
        return finding(tool->safetyInfo, tool->sizeBytes);
    }
    case DevKind::simulator:
    case DevKind::runningSimulator: {
        const auto& list = row.kind == DevKind::runningSimulator ? store_->runningSimulatorDevices()
                           : row.isFromLastScan                  ? saved.simulatorDevices
                                                                 : store_->simulatorDevices();
        const auto* device = listed(list, sameID);
        if (!device) return nothing;
        if (isIcon) return QStringLiteral("ipad.and.iphone");
        return finding(device->safetyInfo, device->sizeOnDisk);
    }
    case DevKind::runtime: {
        const auto* runtime =
            listed(row.isFromLastScan ? saved.simulatorRuntimes : store_->simulatorRuntimes(), sameID);
        if (!runtime) return nothing;
        if (isIcon) return QStringLiteral("internaldrive");
        if (role == Role::DetailCaptionRole) return qtText(formatLocalized("Build %@", {runtime->build}));
        return finding(runtime->safetyInfo, runtime->sizeBytes);
    }
    case DevKind::sectionHeader:
        if (role == Role::SafetyLevelRole) return devLevel(SafetyLevel::unknown);
        if (role == Role::TitleRole)
            return devText(row.id == "simulators" ? "iOS Simulators"
                           : row.id == "runtimes" ? "Simulator Runtimes"
                                                  : "Developer Projects");
        // The count comes from the plan: 0 reads as searching, 3 as three found and still looking.
        // The cast to `long long` is there for the %lld in the text.
        if (role == Role::SearchStatusRole && row.id == "projects" && plan_.projectSearchFound)
            return *plan_.projectSearchFound < 1
                       ? devText("Searching…")
                       : qtText(formatLocalized("%lld found, still looking…",
                                                {static_cast<long long>(*plan_.projectSearchFound)}));
        return nothing;
    case DevKind::projectCard: {
        if (row.card < 0 || row.card >= static_cast<int>(plan_.projects.size())) return nothing;
        const auto& card = plan_.projects[row.card];
        // `rebuild` replaces the plan before it replaces the rows, so for a moment a row's card
        // number may point at another project. Comparing root and origin keeps the two from being
        // mixed.
        if (card.key.id != row.groupID || card.key.isFromLastScan != row.isFromLastScan) return nothing;
        const auto& list = row.isFromLastScan ? saved.projectGroups : store_->projectGroups();
        const auto* group =
            listed(list, [&](const ProjectGroup& found) { return found.rootPath.native() == row.groupID; });
        if (!group) return nothing;
        switch (role) {
        case Role::TitleRole:
            return lookOf(*group, row.index, row.isFromLastScan).title;
        case Role::IconSourceRole:
            return lookOf(*group, row.index, row.isFromLastScan).icon;
        case Role::IconLabelRole:
            return lookOf(*group, row.index, row.isFromLastScan).iconLabel;
        case Role::SummaryRole:
            return qtText(projectSummary(*group, card.visibleArtifactIndices));
        case Role::FormattedSizeRole:
            return qtText(formatBytes(card.visibleBytes));
        case Role::SafetyLevelRole:
            return devLevel(card.level);
        default:
            return nothing;
        }
    }
    case DevKind::artifactRow: {
        const auto found = liveArtifact(row);
        if (!found) return nothing;
        const auto& artifact = store_->projectGroups()[found->first].artifacts[found->second];
        return finding(artifact.safetyInfo, artifact.sizeBytes);
    }
    default:
        return role == Role::SafetyLevelRole ? devLevel(SafetyLevel::unknown) : nothing;
    }
}

// Keeps one icon value per list position and makes it at first use. The value holds a copy of the
// tool, so repeated draws copy no tool again. `index` must be a valid position in the matching
// list, which the lookup in `rowValue` has established.
QVariant DevToolsViewModel::toolIcon(const DevTool& tool, int index, bool isFromLastScan) const {
    auto& icons = isFromLastScan ? savedToolIcons_ : liveToolIcons_;
    const auto count = isFromLastScan ? store_->lastScanRows().devTools.size() : store_->devTools().size();
    if (icons.size() != count) icons.assign(count, QVariant());
    auto& icon = icons[index];
    if (!icon.isValid() || static_cast<const DevTool*>(icon.constData())->id != tool.id)
        icon = QVariant::fromValue(tool);
    return icon;
}

// Keeps title, icon and label of a group from one draw to the next. `byRoot` owns the looks across
// scans, and `byIndex` points at them for the present list, so the usual draw needs no hash
// lookup. The elements of `byRoot` therefore have to keep their addresses.
const DevToolsViewModel::GroupLook& DevToolsViewModel::lookOf(const ProjectGroup& group, int index,
                                                              bool isFromLastScan) const {
    auto& looks = isFromLastScan ? savedLooks_ : liveLooks_;
    const auto count = isFromLastScan ? store_->lastScanRows().projectGroups.size() : store_->projectGroups().size();
    const auto& root = group.rootPath.native();
    if (looks.byIndex.size() != count) {
        // Roots of earlier scans pile up; past a bound they go, all at once.
        if (looks.byRoot.size() > 2 * count + 256) looks.byRoot.clear();
        // The pointers are reset right after `byRoot` may have been cleared, so none is left
        // pointing at a look that is gone. With 100 groups the clearing starts above 456 kept
        // roots.
        looks.byIndex.assign(count, nullptr);
    }
    // Only the root is compared here, not the name or types. That is enough because `byIndex` is
    // emptied whenever the groups' contents are published anew.
    if (const auto* kept = looks.byIndex[index]; kept && kept->root == root) return *kept;
    const auto* largest = BrandIconMapping::largestArtifact(group);
    const std::string_view largestPath = largest ? std::string_view(largest->path.native()) : std::string_view();
    // A group without artefacts needs some fixed kind, so that two such readings compare equal and
    // the look is not made again.
    const auto largestKind = largest ? largest->kind : DeletableArtifactKind::nodeModules;
    auto found = looks.byRoot.find(std::string_view(root));
    // A look is reused only if everything drawn from it is the same: name, types, and the path and
    // kind of the largest artefact.
    if (found == looks.byRoot.end() || found->second.displayName != group.displayName ||
        found->second.types != group.inferredTypes || found->second.largestPath != largestPath ||
        found->second.largestKind != largestKind) {
        GroupLook made{root,        group.displayName,   group.inferredTypes,       std::string(largestPath),
                       largestKind, devIconValue(group), qtText(group.displayName), qtText(projectIconLabel(group))};
        // The icon tells what kind of project it is, which a cleanup of its
        // largest folder does not change: drawn from an artefact that has
        // since left the group, it stays while the name and kinds stay.
        const auto left = [&](const std::string& path) {
            return !path.empty() && std::ranges::none_of(group.artifacts, [&](const ProjectCacheArtifact& artifact) {
                return artifact.path.native() == path;
            });
        };
        // Suppose the icon was drawn from A, the largest, and a cleanup removes A, leaving B. A is
        // no longer in the group, so the old icon stays, along with A's path and kind as its
        // origin. If A were still there and B had merely outgrown it, the icon would be made from
        // B.
        if (found != looks.byRoot.end() && found->second.displayName == group.displayName &&
            found->second.types == group.inferredTypes && left(found->second.largestPath)) {
            made.icon = found->second.icon;
            made.largestPath = found->second.largestPath;
            made.largestKind = found->second.largestKind;
        }
        // An existing look is assigned over rather than erased and inserted, so its address stays
        // the same.
        if (found == looks.byRoot.end())
            found = looks.byRoot.emplace(root, std::move(made)).first;
        else
            found->second = std::move(made);
    }
    looks.byIndex[index] = &found->second;
    return found->second;
}

const DevToolsViewModel::ArtifactPlaces& DevToolsViewModel::liveArtifactsByID() const {
    const auto& groups = store_->projectGroups();
    // Views of the store's paths: made again whenever another list is held.
    if (!liveArtifactsByID_ || liveArtifactsByID_->groups != groups.data() ||
        liveArtifactsByID_->groupCount != groups.size()) {
        auto& made = liveArtifactsByID_.emplace();
        made.groups = groups.data();
        made.groupCount = groups.size();
        std::size_t count = 0;
        for (const auto& group : groups) count += group.artifacts.size();
        made.byID.reserve(count);
        // Each value is the group's position and the artefact's position within it. The keys view
        // the store's own paths, so no path is copied, and the map is worth nothing once that list
        // is replaced.
        for (int g = 0; g < static_cast<int>(groups.size()); ++g)
            for (int k = 0; k < static_cast<int>(groups[g].artifacts.size()); ++k)
                made.byID.emplace(groups[g].artifacts[k].path.native(), std::pair(g, k));
    }
    return *liveArtifactsByID_;
}

// Carries a changed selection into the select-all entries, the card boxes and the shown rows
// without making a new plan. True means the screen is up to date, also when nothing had changed.
// False may come after part of the work is done; the caller's rebuild then makes all of it again.
bool DevToolsViewModel::refreshSelection() {
    if (!store_) return false;
    const auto& groups = store_->projectGroups();
    // Both tables are read by live group index below, so they must have exactly as many places as
    // the store has groups now.
    if (plan_.cardOfLiveGroup.size() != groups.size() || plan_.firstEntryOfLiveGroup.size() != groups.size())
        return false;
    const auto& selection = store_->scanSelection();
    // The entries live in the select-all (the plan handed them over); a
    // change edits a copy and hands it over again.
    std::optional<std::vector<SelectAll::Entry>> edited;
    const auto entries = [&]() -> std::vector<SelectAll::Entry>& {
        // The entries are copied at the first edit and only once, however many kinds of ids
        // changed.
        if (!edited) edited = selectAll_->entries();
        return *edited;
    };
    bool changedAny = false;
    // A card's box has three states; a row's box only the first.
    const auto setRowSelected = [this](const std::string& key, bool isSelected, std::optional<int> selectState) {
        // An id without a shown row, perhaps because the filter hides it, needs only its entry
        // changed. The saved row of a finding shares the key prefix of a live one, but it takes no
        // selection and is left alone.
        const int at = rows_.rowOf(key);
        if (at < 0 || rows_.rows()[at].isFromLastScan) return;
        auto row = rows_.rows()[at];
        row.isSelected = isSelected;
        if (selectState) row.selectState = *selectState;
        rows_.updateRow(at, std::move(row));
    };
    const auto refreshIDs = [&](std::set<std::string>& before, const std::set<std::string>& after,
                                SelectAllKey::Kind kind, std::string_view rowPrefix) {
        const auto changed = devChangedIDs(before, after);
        if (changed.empty()) return;
        changedAny = true;
        // From here on the plan's record counts as current. `changed` holds its own strings, and
        // the set of views below it refers to those, so overwriting `before` leaves both intact.
        before = after;
        const std::unordered_set<std::string_view> changedIDs(changed.begin(), changed.end());
        for (auto& entry : entries())
            if (entry.key.kind == kind && changedIDs.contains(entry.key.id))
                entry.isSelected = after.contains(std::string(entry.key.id));
        for (const auto& id : changed) {
            const bool isSelected = after.contains(id);
            setRowSelected(std::string(rowPrefix) + id, isSelected, std::nullopt);
        }
    };
    refreshIDs(planSelections_.devToolIDs, selection.devToolIDs(), SelectAllKey::Kind::tool, "tool:");
    refreshIDs(planSelections_.simulatorIDs, selection.simulatorIDs(), SelectAllKey::Kind::simulator, "simulator:");
    refreshIDs(planSelections_.runtimeIDs, selection.simulatorRuntimeIDs(), SelectAllKey::Kind::runtime, "runtime:");

    const auto& after = selection.artifactIDs();
    if (const auto changed = devChangedIDs(planSelections_.artifactIDs, after); !changed.empty()) {
        changedAny = true;
        // Several changed artefacts of one project lead to a single refresh of its card. An id
        // that no live group holds touches nothing here but is still taken into the recorded
        // selection at the end.
        std::set<int> touchedGroups;
        const auto& index = liveArtifactsByID().byID;
        for (const auto& id : changed) {
            const auto [first, last] = index.equal_range(id);
            for (auto it = first; it != last; ++it) touchedGroups.insert(it->second.first);
        }
        for (const int g : touchedGroups) {
            const auto& group = groups[g];
            const auto groupID = group.id();
            if (const int c = plan_.cardOfLiveGroup[g]; c >= 0) {
                auto& card = plan_.projects[c];
                // The card table disagrees with the store's groups, so editing in place would mark
                // the wrong project.
                if (card.key.id != groupID) return false;
                card.boxState = cardBoxState(card, group.artifacts, after);
                setRowSelected("project:" + groupID, card.boxState == SelectAllTriState::all,
                               devTriState(card.boxState));
                if (expanded_.contains(groupID))
                    for (const int k : card.visibleArtifactIndices) {
                        auto id = group.artifacts[k].id();
                        const bool isSelected = after.contains(id);
                        setRowSelected("artifact:" + groupID + "|" + id, isSelected, std::nullopt);
                    }
            }
            auto& all = entries();
            // A group's entries stand together, starting at the recorded position, and the walk
            // ends at the first entry of another kind or group. A start of -1 means the group has
            // none, and the loop does not run.
            for (auto e = plan_.firstEntryOfLiveGroup[g];
                 e >= 0 && e < static_cast<int>(all.size()) && all[e].key.kind == SelectAllKey::Kind::artifact &&
                 all[e].key.id == groupID;
                 ++e)
                all[e].isSelected = after.contains(std::string(all[e].key.artifactID));
        }
        planSelections_.artifactIDs = after;
    }
    if (!changedAny) return true;
    // `SelectAll` is built anew from the edited entries, so its title and state are worked out
    // from the new ticks. This comes before the signal, because listeners read them in answer to
    // it.
    if (edited) selectAll_.emplace(std::move(*edited), planFilter_);
    emit planChanged();
    return true;
}

bool DevToolsViewModel::isAwaitingFirstScan() const {
    // Waiting means there is nothing to show from any source: no live rows, no cache scan in this
    // session, and nothing saved from the last scan.
    return !plan_.hasLiveRows && !(store_ && store_->hasSessionCacheScan()) && !plan_.hasLastScanRows;
}

// Any row at all, live or saved, puts the choice between the list and, when the filter hides
// everything, the scan status while loading or the empty-filter text otherwise. With no rows,
// loading or a first scan still to come shows the scan status. Without a store the plan is empty,
// so that is the state shown as well.
DevToolsViewModel::ContentState DevToolsViewModel::contentState() const {
    const bool listEmpty = !plan_.hasLiveRows && !plan_.hasLastScanRows;
    if (!listEmpty) {
        if (!plan_.nothingMatchesFilter()) return ContentState::List;
        return isLoading_ ? ContentState::ScanStatus : ContentState::EmptyFilter;
    }
    if (isLoading_ || isAwaitingFirstScan()) return ContentState::ScanStatus;
    return ContentState::NoData;
}

QString DevToolsViewModel::emptyTitle() const {
    if (contentState() == ContentState::EmptyFilter) return devText("Nothing here.");
    return devText("No dev tool folders surfaced yet.");
}

QString DevToolsViewModel::emptyMessage() const {
    if (contentState() == ContentState::EmptyFilter) return devText("No items match this filter.");
    const bool completed = store_ && store_->scanPhase() == KestroStore::ScanPhase::completed;
    return devText(completed ? "Your Mac is looking clean. Check back later."
                             : "Run a scan after adding projects or tool-generated folders.");
}

bool DevToolsViewModel::showsCleaningOverlay() const {
    return store_ && store_->isDeleting() && contentState() == ContentState::List &&
           !store_->isInteractiveSafeCleanupInProgress() && !store_->manualDeletionSession();
}

QString DevToolsViewModel::selectAllTitle() const {
    return qtText(selectAll_->title());
}

int DevToolsViewModel::selectAllState() const {
    return static_cast<int>(selectAll_->state());
}

bool DevToolsViewModel::selectAllEnabled() const {
    return selectAll_->isEnabled();
}

QString DevToolsViewModel::checkFirstLinkTitle() const {
    const auto link = selectAll_->checkFirstLink();
    return link ? qtText(link->first) : QString();
}

void DevToolsViewModel::selectFilter(const QString& rawValue) {
    const auto filter = SafetyFilters::fromRawValue(rawValue.toStdString());
    if (!filter || !store_) return;
    // The choice is stored before the visit ends, because the end of a visit can itself trigger a
    // rebuild, and that one must already read the new filter. The rebuild below is still needed:
    // writing the setting sends no signal this class listens to.
    store_->defaults()->set(std::string(filterKey), std::string(SafetyFilters::rawValue(*filter)));
    store_->endSafetyFilterVisit();
    rebuild();
}

void DevToolsViewModel::selectSort(const QString& rawValue) {
    const auto option = SortOptions::fromRawValue(rawValue.toStdString());
    if (!option || !store_) return;
    // Has to be asked before the setting is written, since `sortOption` reads that same setting.
    // Choosing the order already in effect is then not treated as a reordering.
    const bool reorders = *option != sortOption();
    store_->defaults()->set(std::string(sortKey), std::string(SortOptions::rawValue(*option)));
    rebuild(reorders ? RebuildCause::sortChanged : RebuildCause::other);
}

void DevToolsViewModel::setSelected(const SelectAllKey& key, bool isSelected) {
    if (!store_) return;
    switch (key.kind) {
    case SelectAllKey::Kind::tool:
        store_->setDevToolSelected(std::string(key.id), isSelected);
        return;
    case SelectAllKey::Kind::artifact:
        store_->setProjectArtifactSelected(std::string(key.id), std::string(key.artifactID), isSelected);
        return;
    case SelectAllKey::Kind::simulator:
        store_->setSimulatorDeviceSelected(std::string(key.id), isSelected);
        return;
    case SelectAllKey::Kind::runtime:
        store_->setSimulatorRuntimeSelected(std::string(key.id), isSelected);
        return;
    }
}

// Works on copies of the four sets and publishes them at the end. `change` must belong to the
// caller, not to `selectAll_`: the first publication can replace `selectAll_` while this method is
// still running.
void DevToolsViewModel::applySelectAll(const SelectAll::Change& change) {
    if (!store_) return;
    // One publication per kind of row, not one per key: each publication
    // makes the whole plan again. Selecting checks that the row still
    // exists, as the store's setters do; deselecting never searches.
    auto& selection = store_->scanSelection();
    auto tools = selection.devToolIDs();
    auto artifacts = selection.artifactIDs();
    auto devices = selection.simulatorIDs();
    auto runtimes = selection.simulatorRuntimeIDs();
    // Views of the store's ids, valid only within this call. They turn the check of each selected
    // key into one hash lookup instead of a search through the list.
    std::unordered_set<std::string_view> listedTools;
    for (const auto& tool : store_->devTools()) listedTools.insert(tool.id);
    std::unordered_set<std::string_view> listedDevices;
    for (const auto& device : store_->simulatorDevices()) listedDevices.insert(device.id);
    std::unordered_set<std::string_view> listedRuntimes;
    for (const auto& runtime : store_->simulatorRuntimes()) listedRuntimes.insert(runtime.id);
    std::unordered_map<std::string_view, std::unordered_set<std::string_view>> listedArtifacts;
    const auto isArtifactKey = [](const SelectAllKey& key) { return key.kind == SelectAllKey::Kind::artifact; };
    // Gathering the paths of all projects is the costly part, so it is done only if an artefact
    // key takes part. Artefacts are grouped by project because a key counts only for the group it
    // names.
    if (std::ranges::any_of(change.select, isArtifactKey) || std::ranges::any_of(change.deselect, isArtifactKey))
        for (const auto& group : store_->projectGroups()) {
            auto& ids = listedArtifacts[group.rootPath.native()];
            for (const auto& artifact : group.artifacts) ids.insert(artifact.path.native());
        }
    const auto isListedArtifact = [&](const SelectAllKey& key) {
        const auto group = listedArtifacts.find(key.id);
        return group != listedArtifacts.end() && group->second.contains(key.artifactID);
    };
    for (const auto& key : change.select) switch (key.kind) {
        case SelectAllKey::Kind::tool:
            if (listedTools.contains(key.id)) tools.emplace(key.id);
            break;
        case SelectAllKey::Kind::artifact:
            if (isListedArtifact(key)) artifacts.emplace(key.artifactID);
            break;
        case SelectAllKey::Kind::simulator:
            if (listedDevices.contains(key.id)) devices.emplace(key.id);
            break;
        case SelectAllKey::Kind::runtime:
            if (listedRuntimes.contains(key.id)) runtimes.emplace(key.id);
            break;
        }
    for (const auto& key : change.deselect) switch (key.kind) {
        case SelectAllKey::Kind::tool:
            tools.erase(std::string(key.id));
            break;
        case SelectAllKey::Kind::artifact:
            // An artefact key is acted on only while its group still holds it.
            if (isListedArtifact(key)) artifacts.erase(std::string(key.artifactID));
            break;
        case SelectAllKey::Kind::simulator:
            devices.erase(std::string(key.id));
            break;
        case SelectAllKey::Kind::runtime:
            runtimes.erase(std::string(key.id));
            break;
        }
    // By now all four sets are final, so no signal sent here can disturb the reading of `change`.
    // A set that came out the same is not published, which spares its refresh.
    if (tools != selection.devToolIDs()) selection.setDevToolIDs(std::move(tools));
    if (artifacts != selection.artifactIDs()) selection.setArtifactIDs(std::move(artifacts));
    if (devices != selection.simulatorIDs()) selection.setSimulatorIDs(std::move(devices));
    if (runtimes != selection.simulatorRuntimeIDs()) selection.setSimulatorRuntimeIDs(std::move(runtimes));
}

void DevToolsViewModel::toggleSelectAll() {
    if (!selectAll_->isEnabled()) return;
    // Taken before applying: each store change rebuilds the model.
    const auto change = selectAll_->toggled();
    applySelectAll(change);
}

void DevToolsViewModel::selectCheckFirstItems() {
    if (auto link = selectAll_->checkFirstLink()) applySelectAll(link->second);
}

// Gives the store's own element, or null if the row is of another kind, comes from the last scan,
// or no longer matches the tool at its position. The pointer is meant for use at once: it looks
// into a list that the store may replace.
const DevTool* DevToolsViewModel::liveTool(const DevRow& row) const {
    if (!store_ || row.kind != DevKind::tool || row.isFromLastScan) return nullptr;
    const auto& tools = store_->devTools();
    if (row.index < 0 || row.index >= static_cast<int>(tools.size()) || tools[row.index].id != row.id) return nullptr;
    return &tools[row.index];
}

const SimulatorDevice* DevToolsViewModel::liveSimulator(const DevRow& row) const {
    // A running simulator has a kind of its own and so gets null here, which keeps it from being
    // ticked or excluded.
    if (!store_ || row.kind != DevKind::simulator || row.isFromLastScan) return nullptr;
    const auto& devices = store_->simulatorDevices();
    if (row.index < 0 || row.index >= static_cast<int>(devices.size()) || devices[row.index].id != row.id)
        return nullptr;
    return &devices[row.index];
}

const SimulatorRuntime* DevToolsViewModel::liveRuntime(const DevRow& row) const {
    if (!store_ || row.kind != DevKind::runtime || row.isFromLastScan) return nullptr;
    const auto& runtimes = store_->simulatorRuntimes();
    if (row.index < 0 || row.index >= static_cast<int>(runtimes.size()) || runtimes[row.index].id != row.id)
        return nullptr;
    return &runtimes[row.index];
}

// Accepts card rows and artefact rows alike, since both carry the group's position and root.
// Returns the position rather than a pointer, because the plan's tables and the store's artefact
// setters are addressed by it.
std::optional<int> DevToolsViewModel::liveGroup(const DevRow& row) const {
    if (!store_ || row.isFromLastScan || row.groupID.empty()) return std::nullopt;
    const auto& groups = store_->projectGroups();
    if (row.index < 0 || row.index >= static_cast<int>(groups.size()) || groups[row.index].id() != row.groupID)
        return std::nullopt;
    return row.index;
}

std::optional<std::pair<int, int>> DevToolsViewModel::liveArtifact(const DevRow& row) const {
    if (row.kind != DevKind::artifactRow) return std::nullopt;
    const auto group = liveGroup(row);
    if (!group) return std::nullopt;
    const auto& artifacts = store_->projectGroups()[*group].artifacts;
    if (row.artifactIndex < 0 || row.artifactIndex >= static_cast<int>(artifacts.size()) ||
        artifacts[row.artifactIndex].id() != row.id)
        return std::nullopt;
    return std::pair(*group, row.artifactIndex);
}

void DevToolsViewModel::toggleRow(int at) {
    if (at < 0 || at >= rows_.rowCount() || !store_) return;
    // A copy: the store's setters send signals that rewrite `rows_`, and a reference into it could
    // be left pointing at a changed row.
    const auto row = rows_.rows()[at];
    // Each reads the selection at the moment of the click.
    const auto& selection = store_->scanSelection();
    switch (row.kind) {
    case DevKind::tool:
        if (const auto* tool = liveTool(row); tool && tool->isDetected)
            store_->setDevToolSelected(tool->id, !selection.devToolIDs().contains(tool->id));
        return;
    case DevKind::simulator:
        if (const auto* device = liveSimulator(row))
            store_->setSimulatorDeviceSelected(device->id, !selection.simulatorIDs().contains(device->id));
        return;
    case DevKind::runtime:
        if (const auto* runtime = liveRuntime(row))
            store_->setSimulatorRuntimeSelected(runtime->id, !selection.simulatorRuntimeIDs().contains(runtime->id));
        return;
    case DevKind::artifactRow:
        if (const auto found = liveArtifact(row))
            store_->setProjectArtifactSelected(found->first, found->second, !selection.artifactIDs().contains(row.id));
        return;
    case DevKind::projectCard: {
        const auto group = row.kind == DevKind::projectCard ? liveGroup(row) : std::nullopt;
        if (!group) return;
        const auto card = std::ranges::find_if(
            plan_.projects, [&](const ProjectCard& c) { return !c.key.isFromLastScan && c.key.id == row.groupID; });
        // A card acts only on its eligible artefacts, which may be fewer than it shows; with none,
        // the click does nothing.
        if (card == plan_.projects.end() || card->eligibleArtifactIndices.empty()) return;
        const auto& artifacts = store_->projectGroups()[*group].artifacts;
        // One unticked artefact is enough to make the click select. With 0, 1 and 3 eligible and
        // only 0 ticked, 1 and 3 are added; with all three ticked, all three are removed. Ticks
        // outside the eligible ones are left as they are.
        const bool select = std::ranges::any_of(
            card->eligibleArtifactIndices, [&](int k) { return !selection.artifactIDs().contains(artifacts[k].id()); });
        // The card's rows in one publication, so the list is made again once.
        auto ids = selection.artifactIDs();
        for (const int k : card->eligibleArtifactIndices) {
            if (select)
                ids.insert(artifacts[k].id());
            else
                ids.erase(artifacts[k].id());
        }
        // Comes last because publishing updates the plan and its cards, into which `card` still
        // points.
        store_->scanSelection().setArtifactIDs(std::move(ids));
        return;
    }
    default:
        return;
    }
}

// Opens or closes one live card in place. The new state is recorded in `expanded_` first, because
// `appendCardRows` reads it to decide whether to add the artefact rows.
void DevToolsViewModel::toggleExpanded(int at) {
    if (at < 0 || at >= rows_.rowCount()) return;
    const auto& row = rows_.rows()[at];
    if (row.kind != DevKind::projectCard || row.isFromLastScan) return;
    const auto groupID = row.groupID;
    // `erase` returns how many ids it removed: 1 means the card was open and is now closing, 0
    // that it was closed and has to be entered.
    const bool expanding = !expanded_.erase(groupID);
    if (expanding) expanded_.insert(groupID);
    // Only this card and its rows: the rest of the list stays as it is.
    const auto group = liveGroup(row);
    const int card = group ? plan_.cardOfLiveGroup[*group] : -1;
    // Without a card in the plan for this very group, the whole list is laid out again instead.
    if (card < 0 || plan_.projects[card].key.id != groupID) {
        rows_.apply(makeRows());
        return;
    }
    std::vector<DevRow> made;
    appendCardRows(made, card);
    if (made.empty()) return;
    // The first row made is the card itself; what follows are its artefacts. Only those are moved
    // out here, so `made.front()` is still whole for the update below. When closing, there is
    // nothing after the card.
    std::vector<DevRow> artifactRows(std::make_move_iterator(made.begin() + 1), std::make_move_iterator(made.end()));
    rows_.updateRow(at, std::move(made.front()));
    if (expanding) {
        rows_.insertRowsAt(at + 1, std::move(artifactRows));
        return;
    }
    const auto& rows = rows_.rows();
    // Counts the rows really shown rather than trusting the plan. With the card at row 5 and
    // artefacts at 6 to 8, it reaches 3 and rows 6 to 8 are removed.
    int shown = 0;
    while (at + 1 + shown < static_cast<int>(rows.size()) && rows[at + 1 + shown].kind == DevKind::artifactRow &&
           rows[at + 1 + shown].groupID == groupID)
        ++shown;
    rows_.removeRowsAt(at + 1, shown);
}

void DevToolsViewModel::resetRowToAutomatic(int at) {
    if (at < 0 || at >= rows_.rowCount() || !store_) return;
    const auto row = rows_.rows()[at];
    // Rows of other kinds, and rows from the last scan, match neither lookup, so nothing happens
    // for them.
    if (const auto* tool = liveTool(row); tool && !tool->paths.empty())
        store_->resetDevToolToAutomatic(tool->id);
    else if (const auto found = liveArtifact(row))
        store_->resetProjectArtifactToAutomatic(found->first, found->second);
}

// Builds the menu from the row as it stands now and returns no entries if its finding can no
// longer be found. An empty `exclude` stands for a row that cannot be excluded, such as a running
// simulator or a finding of the last scan.
std::vector<ScanRowMenuEntry> DevToolsViewModel::menuOf(int at) {
    if (at < 0 || at >= rows_.rowCount() || !store_) return {};
    const auto row = rows_.rows()[at];
    const auto& saved = store_->lastScanRows();
    // Each action resolves its row again when it runs.
    const auto again = [this, key = row.key](auto act) {
        return [this, key, act] {
            if (const int now = rows_.rowOf(key); now >= 0) act(rows_.rows()[now]);
        };
    };
    switch (row.kind) {
    case DevKind::tool: {
        const auto& list = row.isFromLastScan ? saved.devTools : store_->devTools();
        if (row.index < 0 || row.index >= static_cast<int>(list.size()) || list[row.index].id != row.id) return {};
        std::function<void()> exclude;
        if (!row.isFromLastScan)
            exclude = again([this](const DevRow& r) {
                // Handed over as a copy, so the exclusion does not depend on an element of the
                // very list it is about to affect.
                if (const auto* tool = liveTool(r)) store_->excludeFromScans(DevTool(*tool));
            });
        return AppCaches::contextMenuEntries(std::move(exclude), devToolLocations(list[row.index]));
    }
    case DevKind::simulator:
    case DevKind::runningSimulator: {
        const auto& list = row.kind == DevKind::runningSimulator ? store_->runningSimulatorDevices()
                           : row.isFromLastScan                  ? saved.simulatorDevices
                                                                 : store_->simulatorDevices();
        if (row.index < 0 || row.index >= static_cast<int>(list.size()) || list[row.index].id != row.id) return {};
        const auto& device = list[row.index];
        std::function<void()> exclude;
        if (row.kind == DevKind::simulator && !row.isFromLastScan)
            exclude = again([this](const DevRow& r) {
                if (const auto* found = liveSimulator(r)) store_->excludeFromScans(SimulatorDevice(*found));
            });
        return AppCaches::contextMenuEntries(std::move(exclude), {{device.folderURL, device.sizeOnDisk}});
    }
    case DevKind::runtime: {
        const auto& list = row.isFromLastScan ? saved.simulatorRuntimes : store_->simulatorRuntimes();
        if (row.index < 0 || row.index >= static_cast<int>(list.size()) || list[row.index].id != row.id) return {};
        const auto& runtime = list[row.index];
        std::function<void()> exclude;
        if (!row.isFromLastScan)
            exclude = again([this](const DevRow& r) {
                if (const auto* found = liveRuntime(r)) store_->excludeFromScans(SimulatorRuntime(*found));
            });
        return AppCaches::contextMenuEntries(std::move(exclude), {{runtime.locationURL, runtime.sizeBytes}});
    }
    case DevKind::artifactRow: {
        const auto found = liveArtifact(row);
        if (!found) return {};
        const auto& artifact = store_->projectGroups()[found->first].artifacts[found->second];
        // Passes the ids of group and artefact, so the action needs no row any more and holds even
        // if the positions have shifted.
        auto exclude = [this, groupID = row.groupID, artifactID = row.id] {
            store_->excludeProjectArtifactFromScans(groupID, artifactID);
        };
        return AppCaches::contextMenuEntries(exclude, {{artifact.path, artifact.sizeBytes}});
    }
    case DevKind::projectCard: {
        const std::vector<ScanRowLocation> root{{std::filesystem::path(row.groupID), std::nullopt}};
        // A project from the last scan can only be shown in Finder; excluding is offered for live
        // groups alone.
        if (row.isFromLastScan) return FinderReveal::menuEntries(root);
        if (!liveGroup(row)) return {};
        std::vector<ScanRowMenuEntry> entries;
        entries.push_back(
            ScanRowMenuEntry::action(localized("Exclude project from scans"),
                                     [this, groupID = row.groupID] { store_->excludeProjectGroupFromScans(groupID); }));
        entries.push_back(ScanRowMenuEntry::separator());
        std::ranges::move(FinderReveal::menuEntries(root), std::back_inserter(entries));
        return entries;
    }
    default:
        return {};
    }
}

QVariantList DevToolsViewModel::menuEntries(int row) {
    return scanRowMenuAsVariants(menuOf(row), {});
}

void DevToolsViewModel::triggerMenuEntry(int row, const QString& path) {
    // The menu is built afresh, so `path` is read against the entries of the row that stands at
    // this position now.
    triggerScanRowMenuEntry(menuOf(row), path);
}

// Each change of phase rebuilds the list, but only the step into completed scrolls. The rebuild
// comes before the reading of `firstRowID`, so the target is the first row of the finished list
// and not of the one before.
void DevToolsViewModel::onScanPhaseChanged() {
    const auto phase = store_->scanPhase();
    const bool arrived = phase == KestroStore::ScanPhase::completed && lastPhase_ != phase;
    lastPhase_ = phase;
    rebuild();
    if (!arrived || !plan_.firstRowID) return;
    const auto first = *plan_.firstRowID;
    // Translates the plan's id into a row key: a tool's id already is one, while "simulators"
    // becomes "header:simulators", as `makeRows` names it.
    const auto key = first.starts_with("tool:") ? first : "header:" + first;
    // On the next turn, once the completed list has been drawn.
    QTimer::singleShot(0, this, [this, key] {
        // Looked up again because the list may have changed before the timer fires; a row that has
        // gone leads to no scrolling. With `this` as the timer's context, nothing runs after the
        // model is destroyed.
        if (const int row = rows_.rowOf(key); row >= 0) emit scrollToRowRequested(row);
    });
}

}  // namespace vantorel::DevTools
