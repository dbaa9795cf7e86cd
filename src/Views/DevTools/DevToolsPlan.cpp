/*
 * Works out what the developer list shows and in which order, from the live findings, the saved
 * ones of the last scan, the filter, the sort and the selections. `makePlan` runs a builder over
 * all lists: rows first, then select-all entries, chip counts and the first row. Two cheaper paths
 * take an existing plan: `reorderedPlan` only sorts it again, and `replanMovedLevels` remakes just
 * the project cards whose artefacts changed level. Both must end where a new plan would, so they
 * share its keys, tie rules and store order. Names are compared through a per-thread table of
 * ranks, whose generation number tells when ranks kept in `ProjectSortKeys` are stale.
 */
#include "DevToolsPlan.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QString>
#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "Utilities/ByteCount.h"
#include "Utilities/Localization.h"
#include "Utilities/Reordering.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::DevTools {

namespace {

// The sort keys of one listed thing, taken once so the sort compares plain
// values. The name is a view of the finding's own text, which outlives the
// sort.
struct DevSortKeys {
    // The defaults double as the values of unknown things: without a date an item sorts as the
    // oldest.
    int64_t size = 0;
    Date date = distantPast();
    std::string_view name;
};

// Names in the collator's order, as ranks. Each distinct text's collation
// key is made once, after case folding, so letter case never decides; the
// ranks of every known text are made again only when a text without one
// arrives. A re-sort, or the same names published again, then compares
// integers rather than keys scattered through memory. Names the collator
// finds equal share a rank, so a stable sort keeps their order.
class DevNameRanks {
public:
    // One table per thread, so no lock is needed. Ranks and generation numbers mean something only
    // on the thread that made them: two threads' counters can show the same number for different
    // rankings.
    static DevNameRanks& forThisThread() {
        thread_local DevNameRanks ranks;
        return ranks;
    }

    // Texts of earlier scans pile up; past a bound they go, all at once.
    // Call it before a plan takes ranks, never while one holds them.
    void trim(std::size_t inUse) {
        // With 1000 names in use, up to 6096 entries are kept. Clearing frees every entry, so
        // pointers from `rankSlot` die here, and the new generation tells holders of copied ranks
        // to take them again.
        if (entries_.size() <= 2 * inUse + 4096) return;
        entries_.clear();
        ++generation_;
    }

    // Makes the key of `name` when it has none; `rankAll` then ranks it.
    void add(std::string_view name) { entry(name); }

    void rankAll() {
        if (!unranked_) return;
        // Sorts pointers, so the entries stay where the map put them and slots handed out earlier
        // remain valid.
        std::vector<Entry*> all;
        all.reserve(entries_.size());
        for (auto& [text, entry] : entries_) all.push_back(&entry);
        std::ranges::sort(all, [](const Entry* a, const Entry* b) { return a->key.compare(b->key) < 0; });
        int rank = 0;
        for (std::size_t k = 0; k < all.size(); ++k) {
            // The rank grows only where the key differs from the one before. "Alpha", "alpha" and
            // "Beta" fold to two distinct keys and get 0, 0 and 1.
            if (k > 0 && all[k - 1]->key.compare(all[k]->key) != 0) ++rank;
            all[k]->rank = rank;
        }
        unranked_ = false;
        ++generation_;
    }

    // Changes whenever ranks taken earlier may no longer compare with
    // those taken now.
    uint64_t generation() const { return generation_; }

    int rankOf(std::string_view name) {
        auto& found = entry(name);
        rankAll();
        return found.rank;
    }

    // Where the rank of `name` will be once `rankAll` has run. Ranks of one
    // sort are read only after every one of its names has a key: a rank
    // read before a later name arrived may tie with one it should precede.
    const int* rankSlot(std::string_view name) { return &entry(name).rank; }

private:
    // `rank` is -1 until `rankAll` has run after the entry was made.
    struct Entry {
        QCollatorSortKey key;
        int rank = -1;
    };
    // A transparent hash lets the map be searched with a string_view, so finding a known name
    // allocates no string.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    DevNameRanks() {
        collator_.setCaseSensitivity(Qt::CaseInsensitive);
        // Digits compare by their value, so "item 2" comes before "item 10".
        collator_.setNumericMode(true);
    }

    Entry& entry(std::string_view name) {
        if (const auto it = entries_.find(name); it != entries_.end()) return it->second;
        const auto text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded();
        // One new text can shift the ranks of all the others, so the whole table is marked for
        // ranking again. The map is keyed by the unfolded text, so "Foo" and "foo" have an entry
        // each, with equal collation keys.
        unranked_ = true;
        return entries_.emplace(std::string(name), Entry{collator_.sortKey(text), -1}).first->second;
    }

    QCollator collator_;
    // References to the elements of an unordered_map survive rehashing, which is what lets
    // `rankSlot` hand out pointers while further names are still added.
    std::unordered_map<std::string, Entry, TextHash, std::equal_to<>> entries_;
    bool unranked_ = false;
    uint64_t generation_ = 1;
};

// The order `sort` puts things in, given each one's keys: positions into
// `keys`, stably sorted. Names compare by their ranks.
std::vector<std::size_t> devSortedOrder(const std::vector<DevSortKeys>& keys, SortOption sort) {
    // Starts from 0, 1, 2 and so on. The sorts are stable, so things with equal keys keep the
    // order in which they were given.
    auto order = identityOrder(keys.size());
    switch (sort) {
    case SortOption::sizeDesc:
        std::ranges::stable_sort(order, [&](auto a, auto b) { return keys[a].size > keys[b].size; });
        break;
    case SortOption::sizeAsc:
        std::ranges::stable_sort(order, [&](auto a, auto b) { return keys[a].size < keys[b].size; });
        break;
    case SortOption::dateNewest:
        std::ranges::stable_sort(order, [&](auto a, auto b) { return keys[a].date > keys[b].date; });
        break;
    case SortOption::dateOldest:
        std::ranges::stable_sort(order, [&](auto a, auto b) { return keys[a].date < keys[b].date; });
        break;
    case SortOption::nameAZ: {
        auto& names = DevNameRanks::forThisThread();
        std::vector<const int*> namePlaces;
        namePlaces.reserve(keys.size());
        // Three steps in this order: give every name an entry, rank once, then copy the ranks. The
        // copies sit side by side, so the sort does not follow pointers.
        for (const auto& key : keys) namePlaces.push_back(names.rankSlot(key.name));
        names.rankAll();
        std::vector<int> ranks;
        ranks.reserve(keys.size());
        for (const int* slot : namePlaces) ranks.push_back(*slot);
        std::ranges::stable_sort(order, [&](auto a, auto b) { return ranks[a] < ranks[b]; });
        break;
    }
    }
    return order;
}

// One stable sort of `items` by `sort`; `keysOf(item)` gives its keys.
template <typename Items, typename KeysOf>
void devStableSort(Items& items, SortOption sort, KeysOf keysOf) {
    if (items.size() < 2) return;
    // A card's few artefacts: keys taken once each, a name's collation key
    // too, and sorted by insertion, with no list made.
    if (items.size() <= 8) {
        const std::size_t count = items.size();
        // Fixed arrays of 8 match the size check above; raising one without the other would
        // overrun them.
        std::array<DevSortKeys, 8> keys;
        std::array<int, 8> ranks{};
        std::array<const int*, 8> namePlaces{};
        // Slots are taken for all names before `rankAll` and read after it, as in
        // `devSortedOrder`.
        auto& names = DevNameRanks::forThisThread();
        for (std::size_t k = 0; k < count; ++k) {
            keys[k] = keysOf(items[k]);
            if (sort == SortOption::nameAZ) namePlaces[k] = names.rankSlot(keys[k].name);
        }
        if (sort == SortOption::nameAZ) {
            names.rankAll();
            for (std::size_t k = 0; k < count; ++k) ranks[k] = *namePlaces[k];
        }
        // Strict in every case, so equal keys never swap and the insertion sort below stays
        // stable.
        const auto before = [&](std::size_t a, std::size_t b) {
            switch (sort) {
            case SortOption::sizeDesc:
                return keys[a].size > keys[b].size;
            case SortOption::sizeAsc:
                return keys[a].size < keys[b].size;
            case SortOption::dateNewest:
                return keys[a].date > keys[b].date;
            case SortOption::dateOldest:
                return keys[a].date < keys[b].date;
            case SortOption::nameAZ:
                return ranks[a] < ranks[b];
            }
            return false;
        };
        std::array<std::size_t, 8> order;
        // Only the first `count` places are filled, and only those are read afterwards.
        std::iota(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count), std::size_t{0});
        bool moved = false;
        // Sizes 10, 30, 20 with the largest first: 30 passes 10, giving order 1, 0, 2; then 20
        // passes 10 but not 30, giving 1, 2, 0. Items already in order cost one comparison each
        // and are left untouched.
        for (std::size_t k = 1; k < count; ++k)
            for (std::size_t j = k; j > 0 && before(order[j], order[j - 1]); --j) {
                std::swap(order[j], order[j - 1]);
                moved = true;
            }
        if (!moved) return;
        std::array<std::remove_cvref_t<decltype(items[0])>, 8> taken;
        // Moved out to a second array first, because writing straight into `items` would overwrite
        // elements still to be placed.
        for (std::size_t k = 0; k < count; ++k) taken[k] = std::move(items[order[k]]);
        for (std::size_t k = 0; k < count; ++k) items[k] = std::move(taken[k]);
        return;
    }
    std::vector<DevSortKeys> keys;
    keys.reserve(items.size());
    for (const auto& item : items) keys.push_back(keysOf(item));
    const auto order = devSortedOrder(keys, sort);
    // A container with `reserve` is replaced by a reordered one. Any other keeps its size and has
    // its elements written back from a copy.
    if constexpr (requires { items.reserve(0); }) {
        items = movedInOrder(items, order);
    } else {
        std::vector<std::remove_cvref_t<decltype(items[0])>> taken(items.begin(), items.end());
        for (std::size_t k = 0; k < order.size(); ++k) items[k] = taken[order[k]];
    }
}

std::string_view devHeadline(const SafetyInfo& info) {
    return info.headline.view();
}

bool devMatches(SafetyFilter filter, const SafetyInfo& info) {
    return SafetyFilters::matches(filter, info);
}

// A group without artefacts gives the distant past, so it sorts as the oldest.
Date devGroupModified(const ProjectGroup& group) {
    Date latest = distantPast();
    for (const auto& artifact : group.artifacts) latest = std::max(latest, artifact.lastModified);
    return latest;
}

// One shown artefact at medium makes the whole card medium. Artefacts the filter hides do not
// count, so the level can change with the filter.
SafetyLevel devCardLevel(const ProjectGroup& group, const ArtifactIndices& shown) {
    for (const int k : shown)
        if (group.artifacts[k].safetyInfo.level == SafetyLevel::medium) return SafetyLevel::medium;
    return SafetyLevel::safe;
}

// Sums the shown artefacts only. This is the figure on the card, while the cards are sorted by the
// size of the whole group.
int64_t devBytesOf(const ProjectGroup& group, const ArtifactIndices& shown) {
    int64_t total = 0;
    for (const int k : shown) total += group.artifacts[k].sizeBytes;
    return total;
}

// `counts` runs parallel to `SafetyFilters::allCases`, so that list may hold no more than three
// filters. A finding counts in every filter it matches. A `by` of -1 takes an earlier count back.
void devCountChips(const SafetyInfo& info, std::array<int, 3>& counts, int by = 1) {
    for (std::size_t k = 0; k < SafetyFilters::allCases.size(); ++k)
        if (SafetyFilters::matches(SafetyFilters::allCases[k], info)) counts[k] += by;
}

// What the filters read of a finding at `level`: the level alone.
const SafetyInfo& devInfoOfLevel(SafetyLevel level) {
    static const auto infos = [] {
        std::array<SafetyInfo, allSafetyLevels.size()> made;
        for (std::size_t k = 0; k < made.size(); ++k) made[k].level = allSafetyLevels[k];
        return made;
    }();
    // Indexed by the enumerator's value, so `allSafetyLevels` must list the levels in the order of
    // their values, starting at 0.
    return infos[static_cast<std::size_t>(level)];
}

// Declared ahead because the builder ranks names when a card arrives, while the definition needs
// helpers that come after the builder.
void devRankKeys(const PlanInputs& in, ProjectSortKeys& keys);

// Holds one plan while it is made or changed. The build methods append to shared lists and read
// each other's results, so the order in which `makePlan` calls them matters. The inputs are held
// by reference and must outlive the builder.
struct DevPlanBuilder {
    const PlanInputs& in;
    DevToolsPlan plan;
    Selections none;
    // Refers either to the caller's selections or to the empty `none` of this same object. `in`
    // and `none` must therefore be declared before it, and the builder must not be copied or
    // moved: the reference would still point into the old one.
    const Selections& selected = in.selections ? *in.selections : none;

    // A headline is read for its text only when names decide the order: the
    // text lives apart from its finding, one more read per row.
    std::string_view nameKey(const SafetyInfo& info) const {
        return in.sort == SortOption::nameAZ ? devHeadline(info) : std::string_view();
    }

    bool removed(const std::vector<std::string>& paths) const {
        return in.isRemovedBySafeCleanup && in.isRemovedBySafeCleanup(paths);
    }
    bool showsTool(const DevTool& tool) const {
        return tool.isDetected && devMatches(in.filter, tool.safetyInfo) && !removed(tool.standardizedPaths);
    }

    // The live groups' roots (a group's id is its root's text), viewed in
    // place and made once per plan, unless the caller keeps them.
    std::optional<std::unordered_set<std::string_view>> liveRootSet = std::nullopt;
    const std::unordered_set<std::string_view>& liveRoots() {
        // The set holds views into the groups' paths, so the groups must stay in place as long as
        // it is used.
        if (in.liveRoots) return *in.liveRoots;
        if (!liveRootSet) {
            auto& roots = liveRootSet.emplace();
            roots.reserve(in.groups.size());
            for (const auto& group : in.groups) roots.insert(group.rootPath.native());
        }
        return *liveRootSet;
    }

    template <typename Row>
    static std::unordered_set<std::string_view> idsOf(const std::vector<Row>& rows) {
        // The ids are views into `rows`, which must outlive the set and not change meanwhile.
        std::unordered_set<std::string_view> ids;
        ids.reserve(rows.size());
        for (const auto& row : rows) ids.insert(row.id);
        return ids;
    }

    void buildTools() {
        const auto& live = in.tools;
        // `filteredToolIndices` stays in store order and is never sorted. The select-all entries
        // of the tools follow it, and `spliceEntries` takes its size as the number of entries
        // before the first group.
        for (int k = 0; k < static_cast<int>(live.size()); ++k)
            if (showsTool(live[k])) plan.filteredToolIndices.push_back(k);
        for (const int k : plan.filteredToolIndices) plan.tools.push_back({live[k].id, k, false});
        if (!in.saved.devTools.empty()) {
            // Taken from all live tools, not just the shown ones. A live tool that is filtered out
            // or no longer detected still replaces its saved row, so an old result does not come
            // back in its place.
            const auto liveIDs = idsOf(live);
            const auto& saved = in.saved.devTools;
            for (int k = 0; k < static_cast<int>(saved.size()); ++k)
                if (saved[k].isDetected && !liveIDs.contains(saved[k].id) && devMatches(in.filter, saved[k].safetyInfo))
                    plan.tools.push_back({saved[k].id, k, true});
        }
        devStableSort(plan.tools, in.sort, [&](const RowKey& key) { return toolKeys(key); });
    }

    DevSortKeys toolKeys(const RowKey& key) const {
        // `index` means a place in the saved list or in the live one, depending on
        // `isFromLastScan`; the two must be read together.
        const auto& tool = key.isFromLastScan ? in.saved.devTools[key.index] : in.tools[key.index];
        return {tool.sizeBytes, tool.lastModified, nameKey(tool.safetyInfo)};
    }
    DevSortKeys deviceKeys(const RowKey& key) const {
        const auto& device = key.isFromLastScan ? in.saved.simulatorDevices[key.index] : in.simulators[key.index];
        // A device of unknown size sorts as 0 bytes, and one never booted as the oldest.
        return {device.sizeOnDisk.value_or(0), device.lastBootedAt.value_or(distantPast()), nameKey(device.safetyInfo)};
    }
    DevSortKeys runtimeKeys(const RowKey& key) const {
        const auto& runtime = key.isFromLastScan ? in.saved.simulatorRuntimes[key.index] : in.runtimes[key.index];
        return {runtime.sizeBytes, runtime.lastUsedAt.value_or(distantPast()), nameKey(runtime.safetyInfo)};
    }

    template <typename Row, typename KeysOf>
    bool buildSection(const std::vector<Row>& live, const std::vector<Row>& saved,
                      const std::unordered_set<std::string_view>& replacedIDs, std::vector<RowKey>& rows,
                      KeysOf keysOf) {
        // Live rows go in first, then the saved ones no live row replaced. With a stable sort this
        // puts live before saved where keys are equal, an order `reorderRows` restores later.
        bool anyLive = false;
        for (int k = 0; k < static_cast<int>(live.size()); ++k)
            if (devMatches(in.filter, live[k].safetyInfo)) {
                rows.push_back({live[k].id, k, false});
                anyLive = true;
            }
        for (int k = 0; k < static_cast<int>(saved.size()); ++k)
            if (!replacedIDs.contains(saved[k].id) && devMatches(in.filter, saved[k].safetyInfo))
                rows.push_back({saved[k].id, k, true});
        devStableSort(rows, in.sort, keysOf);
        return anyLive;
    }

    void buildSimulators() {
        // A simulator that runs now also replaces its saved row; otherwise the same device would
        // be listed as running and again as a result of the last scan.
        auto replaced = idsOf(in.simulators);
        for (const auto& device : in.runningSimulators) replaced.insert(device.id);
        const bool anyLive = buildSection(in.simulators, in.saved.simulatorDevices, replaced, plan.simulators,
                                          [&](const RowKey& key) { return deviceKeys(key); });
        // Running simulators keep the order they came in; the chosen sort does not touch them.
        for (int k = 0; k < static_cast<int>(in.runningSimulators.size()); ++k)
            if (devMatches(in.filter, in.runningSimulators[k].safetyInfo)) plan.runningSimulatorIndices.push_back(k);
        const bool anySaved = std::ranges::any_of(plan.simulators, &RowKey::isFromLastScan);
        plan.simulatorSectionVisible = anyLive || !plan.runningSimulatorIndices.empty() || anySaved;
    }

    void buildRuntimes() {
        buildSection(in.runtimes, in.saved.simulatorRuntimes, idsOf(in.runtimes), plan.runtimes,
                     [&](const RowKey& key) { return runtimeKeys(key); });
        // Any row makes this section visible, live or saved, so the result of `buildSection` is
        // not needed here.
        plan.runtimeSectionVisible = !plan.runtimes.empty();
    }

    // The entries are skipped only when the caller keeps its own and a previous plan of the same
    // lists is given. When this is false, `previousOfSameLists` is thus known to be set, which
    // `buildLiveProjects` relies on.
    bool makesSelectAll() const { return !in.keepsSelectAll || !in.previousOfSameLists; }
    bool countsChips() const { return !in.previousOfSameLists; }

    // The live groups in one pass: each group's card, its select-all
    // entries (which follow the tools' and precede the devices'), its chip
    // counts and its artefacts' levels.
    void buildLiveProjects(std::vector<DevSortKeys>& cardKeys) {
        const auto& live = in.groups;
        const bool entriesToo = makesSelectAll();
        const bool chipsToo = countsChips();
        auto& entries = plan.selectAllEntries;
        std::size_t artifactCount = 0;
        // Counted ahead so that the entries and levels each grow in one allocation; the space
        // reserved below also covers the devices and runtimes appended later.
        for (const auto& group : live) artifactCount += group.artifacts.size();
        if (entriesToo) {
            plan.firstEntryOfLiveGroup.assign(live.size(), -1);
            entries.reserve(entries.size() + in.simulators.size() + in.runtimes.size() + artifactCount);
        }
        plan.liveArtifactLevels.reserve(artifactCount);
        for (int g = 0; g < static_cast<int>(live.size()); ++g) {
            const auto& group = live[g];
            // Total and newest date cover every artefact of the group, shown or not, so a card's
            // place by size or date does not depend on the filter.
            int64_t total = 0;
            Date newest = distantPast();
            for (const auto& artifact : group.artifacts) {
                total = ByteCount::sum(total, artifact.sizeBytes);
                newest = std::max(newest, artifact.lastModified);
                if (chipsToo) devCountChips(artifact.safetyInfo, plan.chipCounts);
                // One level for every live artefact, including those of groups without a card.
                // `applyMovedLevels` walks the groups in this same order and matches levels by
                // position alone.
                plan.liveArtifactLevels.push_back(artifact.safetyInfo.level);
            }
            // Read before `liveCard` appends. With two tool entries and groups that show 3, 0 and
            // 1 artefacts, the starts become 2, -1 and 5.
            const int firstEntry = static_cast<int>(entries.size());
            auto card = liveCard(g, entriesToo ? &entries : nullptr);
            if (!card) continue;
            if (entriesToo) plan.firstEntryOfLiveGroup[g] = firstEntry;
            // `cardKeys` and `projects` must grow together: the sort later takes the key at a
            // position to belong to the card at the same position.
            cardKeys.push_back({total, newest, group.displayName});
            plan.projects.push_back(std::move(*card));
        }
        if (!entriesToo) plan.firstEntryOfLiveGroup = in.previousOfSameLists->firstEntryOfLiveGroup;
    }

    // Live group `g`'s card, none when nothing of it shows; its select-all
    // entries, in store order, appended to `entries` when given.
    std::optional<ProjectCard> liveCard(int g, std::vector<SelectAll::Entry>* entries) const {
        const auto& group = in.groups[g];
        const auto& artifacts = group.artifacts;
        ProjectCard card;
        for (int k = 0; k < static_cast<int>(artifacts.size()); ++k) {
            const auto& artifact = artifacts[k];
            if (!devMatches(in.filter, artifact.safetyInfo)) continue;
            // Eligible means that it passes the filter. Visible also leaves out what the safe
            // cleanup removes. The card's tick box is judged by the eligible ones, while rows,
            // bytes and level use the visible ones.
            card.eligibleArtifactIndices.push_back(k);
            // The callback is tested first so that no path is standardized when there is none.
            if (in.isRemovedBySafeCleanup && removed({standardizedPath(artifact.path)})) continue;
            card.visibleArtifactIndices.push_back(k);
        }
        if (card.visibleArtifactIndices.empty()) return std::nullopt;
        card.key = {group.rootPath.native(), g, false};
        // Must run before the sort below: entries are kept in store order, so a change of sort
        // leaves them valid.
        if (entries)
            for (const int k : card.visibleArtifactIndices) {
                const auto& artifact = artifacts[k];
                const auto& artifactID = artifact.path.native();
                entries->push_back({{SelectAllKey::Kind::artifact, group.rootPath.native(), artifactID},
                                    artifact.safetyInfo.level == SafetyLevel::safe,
                                    selected.artifactIDs.contains(artifactID),
                                    artifact.sizeBytes});
            }
        devStableSort(card.visibleArtifactIndices, in.sort, [&](int k) {
            // Places in the list are sorted, not the artefacts, so `visibleArtifactIndices` keeps
            // pointing into the group as the store holds it.
            const auto& artifact = artifacts[k];
            return DevSortKeys{artifact.sizeBytes, artifact.lastModified, nameKey(artifact.safetyInfo)};
        });
        card.visibleBytes = devBytesOf(group, card.visibleArtifactIndices);
        card.level = devCardLevel(group, card.visibleArtifactIndices);
        card.boxState = cardBoxState(card, artifacts, selected.artifactIDs);
        return card;
    }

    void buildProjects() {
        const auto& live = in.groups;
        std::vector<DevSortKeys> cardKeys;
        cardKeys.reserve(live.size() + in.saved.projectGroups.size());
        plan.projects.reserve(live.size() + in.saved.projectGroups.size());
        buildLiveProjects(cardKeys);
        const auto& saved = in.saved.projectGroups;
        if (!saved.empty()) {
            const auto& roots = liveRoots();
            for (int g = 0; g < static_cast<int>(saved.size()); ++g) {
                const auto& group = saved[g];
                // A live group with the same root replaces the saved one even when the filter
                // leaves the live group without a card.
                if (roots.contains(group.rootPath.native())) continue;
                ProjectCard card;
                for (int k = 0; k < static_cast<int>(group.artifacts.size()); ++k)
                    if (devMatches(in.filter, group.artifacts[k].safetyInfo)) card.visibleArtifactIndices.push_back(k);
                if (card.visibleArtifactIndices.empty()) continue;
                card.key = {group.rootPath.native(), g, true};
                card.visibleBytes = devBytesOf(group, card.visibleArtifactIndices);
                card.level = devCardLevel(group, card.visibleArtifactIndices);
                cardKeys.push_back({group.totalBytes(), devGroupModified(group), group.displayName});
                plan.projects.push_back(std::move(card));
            }
        }
        // Sorted only now, with live and saved cards together, so that the two kinds mix by key.
        if (plan.projects.size() > 1) plan.projects = movedInOrder(plan.projects, devSortedOrder(cardKeys, in.sort));
        // Runs after the sort because it records final positions.
        indexCards();
        markProjectsSection();
    }

    void markProjectsSection() {
        // Everything is set back first, since this also runs on a plan that already holds values.
        plan.projectsSection = ProjectsSection::hidden;
        plan.showsTrailingPlaceholder = false;
        plan.projectSearchFound.reset();
        // Cards of the last scan are not counted as found by the running search.
        const int liveCards = static_cast<int>(
            std::ranges::count(plan.projects, false, [](const ProjectCard& c) { return c.key.isFromLastScan; }));
        if (!plan.projects.empty()) {
            // Saved cards are enough to show the cards; while a scan runs, the placeholder follows
            // them. Without cards, a running scan shows as searching and anything else hides the
            // section.
            plan.projectsSection = ProjectsSection::cards;
            plan.showsTrailingPlaceholder = in.isScanningProjects;
        } else if (in.isScanningProjects) {
            plan.projectsSection = ProjectsSection::searching;
        }
        if (in.isScanningProjects) plan.projectSearchFound = liveCards;
    }

    // Gives each live group the position of its card, or -1 when it has none. It goes stale
    // whenever cards move, so every path that changes their order calls it again.
    void indexCards() {
        plan.cardOfLiveGroup.assign(in.groups.size(), -1);
        for (int c = 0; c < static_cast<int>(plan.projects.size()); ++c)
            if (!plan.projects[c].key.isFromLastScan) plan.cardOfLiveGroup[plan.projects[c].key.index] = c;
    }

    // Rows made in another order put in this one: back in the order they
    // were made in (live rows, then saved ones, each by index), then sorted
    // as they were, so equal keys end as a plan made anew leaves them.
    template <typename KeysOf>
    void reorderRows(std::vector<RowKey>& rows, KeysOf keysOf) {
        // `false` sorts before `true`, so live rows come first. Sorting straight from the previous
        // order would let that order decide between equal keys.
        std::ranges::sort(rows, {}, [](const RowKey& key) { return std::pair(key.isFromLastScan, key.index); });
        devStableSort(rows, in.sort, keysOf);
    }

    // The cards, and each live card's shown artefacts, put in the order
    // from the sort keys alone. Equal keys keep the order the cards and
    // artefacts were made in: live cards, then saved ones, by index.
    // Whether the thing at place `a` of the key tables goes before the one
    // at `b`: by the sort's key, equal keys by place.
    bool before(const int64_t* bytes, const Date* dates, const int* ranks, int a, int b) const {
        // The place breaks every tie, so no two different things compare equal and an unstable
        // sort gives the same result as the stable one in `makePlan`. `ranks` is read only when
        // sorting by name and may be null otherwise.
        switch (in.sort) {
        case SortOption::sizeDesc:
            return bytes[a] != bytes[b] ? bytes[a] > bytes[b] : a < b;
        case SortOption::sizeAsc:
            return bytes[a] != bytes[b] ? bytes[a] < bytes[b] : a < b;
        case SortOption::dateNewest:
            return dates[a] != dates[b] ? dates[a] > dates[b] : a < b;
        case SortOption::dateOldest:
            return dates[a] != dates[b] ? dates[a] < dates[b] : a < b;
        case SortOption::nameAZ:
            return ranks[a] != ranks[b] ? ranks[a] < ranks[b] : a < b;
        }
        return a < b;
    }

    // A card's place in the key tables, which is also the order it was made in.
    int placeOf(const ProjectCard& card) const {
        // The group tables hold live groups first, then saved ones: with 5 live groups, saved
        // group 2 is at place 7.
        return card.key.isFromLastScan ? static_cast<int>(in.groups.size()) + card.key.index : card.key.index;
    }

    // Whether card `a` goes before card `b` in the plan's order.
    bool cardBefore(const ProjectSortKeys& keys, const ProjectCard& a, const ProjectCard& b) const {
        // By name, `devRankKeys` must have filled the group ranks before.
        const int* ranks = in.sort == SortOption::nameAZ ? keys.groupNameRanks.data() : nullptr;
        return before(keys.groupBytes.data(), keys.groupNewest.data(), ranks, placeOf(a), placeOf(b));
    }

    // Sorts from the flat key tables without reading the groups. Which cards and artefacts show
    // stays as it was; only their order changes.
    void reorderCards(const ProjectSortKeys& keys) {
        const bool byName = in.sort == SortOption::nameAZ;
        for (auto& card : plan.projects) {
            auto& shown = card.visibleArtifactIndices;
            // The artefact tables cover live groups only, and saved cards never had their
            // artefacts sorted, so they are passed over.
            if (card.key.isFromLastScan || shown.size() < 2) continue;
            // The tables hold all groups' artefacts end to end. Shifting them by the group's start
            // lets the comparison use the places within the group.
            const int start = keys.artifactStart[card.key.index];
            const int* ranks = byName ? keys.artifactNameRanks.data() + start : nullptr;
            std::sort(shown.data(), shown.data() + shown.size(), [&](int a, int b) {
                return before(keys.artifactBytes.data() + start, keys.artifactDates.data() + start, ranks, a, b);
            });
        }
        std::vector<int> places;
        places.reserve(plan.projects.size());
        // Copied out once, so the sort compares plain integers and does not visit the cards.
        for (const auto& card : plan.projects) places.push_back(placeOf(card));
        auto order = identityOrder(plan.projects.size());
        const int* ranks = byName ? keys.groupNameRanks.data() : nullptr;
        std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
            return before(keys.groupBytes.data(), keys.groupNewest.data(), ranks, places[a], places[b]);
        });
        plan.projects = movedInOrder(plan.projects, order);
    }

    // Chips, select-all entries and section visibility do not depend on the order and are left as
    // they are. The first row can change, because another tool may now lead the list.
    void reorder(const ProjectSortKeys& keys) {
        reorderRows(plan.tools, [&](const RowKey& key) { return toolKeys(key); });
        reorderRows(plan.simulators, [&](const RowKey& key) { return deviceKeys(key); });
        reorderRows(plan.runtimes, [&](const RowKey& key) { return runtimeKeys(key); });
        reorderCards(keys);
        indexCards();
        // `buildFirstRow` only ever sets a value, so the old one has to go first.
        plan.firstRowID.reset();
        buildFirstRow();
    }

    // The plan taken to the lists after the safety levels of some live
    // artefacts moved where they stand, nothing else of any list changed:
    // the chips follow the moves, and only the moved groups' cards and
    // select-all entries are made again. A card that comes goes where the
    // order puts it. False, with nothing changed, when the plan was not
    // made from these lists.
    bool applyMovedLevels(std::vector<SelectAll::Entry>& entries, ProjectSortKeys& keys, LevelMoves& moves) {
        const auto& live = in.groups;
        // The plan carries no mark of its lists, so its tables are checked for size against them,
        // and the sort keys are checked too. All of this happens before the first change, so a
        // refusal leaves plan and entries as they were.
        std::size_t artifactCount = 0;
        for (const auto& group : live) artifactCount += group.artifacts.size();
        if (plan.liveArtifactLevels.size() != artifactCount || plan.cardOfLiveGroup.size() != live.size() ||
            plan.firstEntryOfLiveGroup.size() != live.size() || !keys.isFor(live, in.saved.projectGroups))
            return false;
        std::array<int, 3> counts = plan.chipCounts;
        std::size_t at = 0;
        for (int g = 0; g < static_cast<int>(live.size()); ++g) {
            bool moved = false;
            for (const auto& artifact : live[g].artifacts) {
                // `at` advances for every artefact, also for unmoved ones, to stay level with the
                // order in which the levels were recorded.
                auto& level = plan.liveArtifactLevels[at++];
                if (level == artifact.safetyInfo.level) continue;
                // The old level is counted out and the new one in. A filter that matches both ends
                // where it was; one that matches only the new level gains one.
                devCountChips(devInfoOfLevel(level), counts, -1);
                devCountChips(artifact.safetyInfo, counts);
                level = artifact.safetyInfo.level;
                moved = true;
            }
            // Groups are visited in ascending order, so this list is sorted and free of repeats,
            // as `spliceEntries` needs.
            if (moved) moves.groups.push_back(g);
        }
        plan.chipCounts = counts;
        // No level moved, so cards and entries already fit the lists.
        if (moves.groups.empty()) return true;

        // The moved groups' cards and entries, made as a new plan makes them.
        std::vector<std::optional<ProjectCard>> cards;
        std::vector<std::vector<SelectAll::Entry>> madeEntries(moves.groups.size());
        bool sameCounts = true;
        for (std::size_t m = 0; m < moves.groups.size(); ++m) {
            const int g = moves.groups[m];
            cards.push_back(liveCard(g, &madeEntries[m]));
            // Compares with the number the old card shows, since the plan still holds it at this
            // point.
            sameCounts = sameCounts && madeEntries[m].size() == shownCount(g);
        }
        // Must run before the cards are replaced below: it finds each group's old entries through
        // the counts of the old cards.
        spliceEntries(entries, moves.groups, madeEntries, sameCounts);

        std::vector<ProjectCard> arrived;
        std::vector<char> leaves;
        for (std::size_t m = 0; m < moves.groups.size(); ++m) {
            const int c = plan.cardOfLiveGroup[moves.groups[m]];
            if (c >= 0 && cards[m]) {
                // The card can keep its position, because cards are ordered by the group's size,
                // date and name, none of which depends on a level.
                plan.projects[c] = std::move(*cards[m]);
            } else if (c >= 0) {
                // Sized only when the first card leaves; an empty list means that none does.
                leaves.resize(plan.projects.size(), 0);
                leaves[c] = 1;
            } else if (cards[m]) {
                arrived.push_back(std::move(*cards[m]));
            }
        }
        moves.cardsCameOrWent = !arrived.empty() || !leaves.empty();
        // With the same cards in the same places, the index, the section and the first row still
        // hold.
        if (!moves.cardsCameOrWent) return true;
        std::vector<ProjectCard> stay;
        stay.reserve(plan.projects.size() + arrived.size());
        for (std::size_t c = 0; c < plan.projects.size(); ++c)
            if (leaves.empty() || !leaves[c]) stay.push_back(std::move(plan.projects[c]));
        if (!arrived.empty()) {
            // Ranks are needed only to place arriving cards, and cards that merely leave do not
            // disturb the order of the rest.
            if (in.sort == SortOption::nameAZ) devRankKeys(in, keys);
            const auto goesBefore = [&](const ProjectCard& a, const ProjectCard& b) { return cardBefore(keys, a, b); };
            std::ranges::sort(arrived, goesBefore);
            plan.projects.clear();
            // The cards that stay are already in order, so sorting the few new ones and merging is
            // enough. Ties fall by place, as in a new plan.
            std::ranges::merge(std::make_move_iterator(stay.begin()), std::make_move_iterator(stay.end()),
                               std::make_move_iterator(arrived.begin()), std::make_move_iterator(arrived.end()),
                               std::back_inserter(plan.projects), goesBefore);
        } else {
            plan.projects = std::move(stay);
        }
        // Positions have shifted, and the last card may have gone or the first one come, so all
        // that follows from the cards is worked out again.
        indexCards();
        markProjectsSection();
        plan.firstRowID.reset();
        buildFirstRow();
        return true;
    }

    // How many select-all entries live group `g` has: one per shown artefact.
    std::size_t shownCount(int g) const {
        const int c = plan.cardOfLiveGroup[g];
        return c < 0 ? 0 : plan.projects[c].visibleArtifactIndices.size();
    }

    // The moved groups' entries put in place of theirs; the live groups'
    // entries follow the tools' in group order, so where each group's start
    // is counted again when some group's count changed.
    void spliceEntries(std::vector<SelectAll::Entry>& entries, const std::vector<int>& groups,
                       std::vector<std::vector<SelectAll::Entry>>& made, bool sameCounts) {
        // With unchanged counts each group's entries fit exactly over the old ones. A group
        // without entries has start -1 and must be skipped, or the write would begin before the
        // list.
        if (sameCounts) {
            for (std::size_t m = 0; m < groups.size(); ++m)
                if (!made[m].empty())
                    std::ranges::move(made[m], entries.begin() + plan.firstEntryOfLiveGroup[groups[m]]);
            return;
        }
        std::vector<SelectAll::Entry> spliced;
        spliced.reserve(entries.size());
        // `from` walks the old entries by the old counts, while the size of `spliced` gives the
        // new starts. Example: T, a, b, c, D with one tool, groups of 2 and 1, and a device. If
        // the first group now shows only a, `from` goes 1, 3, 4 and the result is T, a, c, D with
        // starts 1 and 2.
        std::size_t from = plan.filteredToolIndices.size();
        spliced.insert(spliced.end(), entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(from));
        std::size_t m = 0;
        for (int g = 0; g < static_cast<int>(in.groups.size()); ++g) {
            const std::size_t count = shownCount(g);
            const bool moved = m < groups.size() && groups[m] == g;
            const auto first = entries.begin() + static_cast<std::ptrdiff_t>(from);
            const auto start = static_cast<int>(spliced.size());
            if (moved)
                spliced.insert(spliced.end(), made[m].begin(), made[m].end());
            else
                spliced.insert(spliced.end(), first, first + static_cast<std::ptrdiff_t>(count));
            plan.firstEntryOfLiveGroup[g] = static_cast<int>(spliced.size()) > start ? start : -1;
            // Moves on by the old count even for a moved group, whose old entries are thereby
            // dropped.
            from += count;
            m += moved ? 1 : 0;
        }
        // What is left belongs to the devices and runtimes, which no level move here touches.
        spliced.insert(spliced.end(), entries.begin() + static_cast<std::ptrdiff_t>(from), entries.end());
        entries = std::move(spliced);
    }

    // Must come before the projects are built, since the groups' entry starts count the tools
    // ahead of them. Only live tools get entries; rows of the last scan cannot be selected in
    // bulk.
    void buildToolEntries() {
        if (!makesSelectAll()) return;
        for (const int k : plan.filteredToolIndices) {
            const auto& tool = in.tools[k];
            plan.selectAllEntries.push_back({{SelectAllKey::Kind::tool, tool.id, {}},
                                             tool.safetyInfo.level == SafetyLevel::safe,
                                             selected.devToolIDs.contains(tool.id),
                                             tool.sizeBytes});
        }
    }

    // Comes after the projects, which completes the order tools, artefacts, devices, runtimes.
    // Running simulators and saved rows get no entries.
    void buildDeviceAndRuntimeEntries() {
        if (!makesSelectAll()) return;
        auto& entries = plan.selectAllEntries;
        for (const auto& device : in.simulators)
            if (devMatches(in.filter, device.safetyInfo))
                entries.push_back({{SelectAllKey::Kind::simulator, device.id, {}},
                                   device.safetyInfo.level == SafetyLevel::safe,
                                   selected.simulatorIDs.contains(device.id),
                                   device.sizeOnDisk.value_or(0)});
        for (const auto& runtime : in.runtimes)
            if (devMatches(in.filter, runtime.safetyInfo))
                entries.push_back({{SelectAllKey::Kind::runtime, runtime.id, {}},
                                   runtime.safetyInfo.level == SafetyLevel::safe,
                                   selected.runtimeIDs.contains(runtime.id),
                                   runtime.sizeBytes});
    }

    // All but the live artefacts, which `buildLiveProjects` counts as it
    // reads them.
    void buildChips() {
        // The previous counts already include the live artefacts, and `buildLiveProjects` has
        // added none in this case, so they can be taken over whole.
        if (!countsChips()) {
            plan.chipCounts = in.previousOfSameLists->chipCounts;
            return;
        }
        // Adds to what `buildLiveProjects` has counted and must not start from zero. Neither the
        // filter nor the safe cleanup is looked at, so the figures do not change with the filter.
        auto& counts = plan.chipCounts;
        for (const auto& tool : in.tools)
            if (tool.isDetected) devCountChips(tool.safetyInfo, counts);
        for (const auto& device : in.simulators) devCountChips(device.safetyInfo, counts);
        for (const auto& runtime : in.runtimes) devCountChips(runtime.safetyInfo, counts);
        // Saved rows no live row replaced, whatever the filter.
        const auto liveToolIDs = idsOf(in.tools);
        for (const auto& tool : in.saved.devTools)
            if (tool.isDetected && !liveToolIDs.contains(tool.id)) devCountChips(tool.safetyInfo, counts);
        // The same rule as for the rows: a device that is listed live or running replaces its
        // saved one, which must not be counted twice.
        auto liveDeviceIDs = idsOf(in.simulators);
        for (const auto& device : in.runningSimulators) liveDeviceIDs.insert(device.id);
        for (const auto& device : in.saved.simulatorDevices)
            if (!liveDeviceIDs.contains(device.id)) devCountChips(device.safetyInfo, counts);
        const auto liveRuntimeIDs = idsOf(in.runtimes);
        for (const auto& runtime : in.saved.simulatorRuntimes)
            if (!liveRuntimeIDs.contains(runtime.id)) devCountChips(runtime.safetyInfo, counts);
        // A saved group counts with all its artefacts or, when its root is live, with none.
        const auto& roots = liveRoots();
        for (const auto& group : in.saved.projectGroups)
            if (!roots.contains(group.rootPath.native()))
                for (const auto& artifact : group.artifacts) devCountChips(artifact.safetyInfo, counts);
    }

    // Names the topmost row or section. A tool counts only when the first one shown is live; with
    // a saved tool in front, the choice passes on to the sections. When nothing shows and no
    // project scan runs, the id stays unset.
    void buildFirstRow() {
        if (!plan.tools.empty() && !plan.tools.front().isFromLastScan)
            plan.firstRowID = "tool:" + std::string(plan.tools.front().id);
        else if (plan.simulatorSectionVisible)
            plan.firstRowID = "simulators";
        else if (plan.runtimeSectionVisible)
            plan.firstRowID = "runtimes";
        else if (!plan.projects.empty() || in.isScanningProjects)
            plan.firstRowID = "projects";
    }
};

}  // namespace

// The counts have no labels of their own; the position in `allCases` ties a filter to its count. A
// filter not listed there gives 0.
int DevToolsPlan::chipCount(SafetyFilter filter) const {
    for (std::size_t k = 0; k < SafetyFilters::allCases.size(); ++k)
        if (SafetyFilters::allCases[k] == filter) return chipCounts[k];
    return 0;
}

namespace {

// The names a plan by name sorts many of, given their keys before the sorts
// start, so their ranks are made once per plan at most. The headlines of
// artefacts come from a short catalogue; they are ranked as they come.
void devAddRowNames(const PlanInputs& in, DevNameRanks& names) {
    for (const auto* tools : {&in.tools, &in.saved.devTools})
        for (const auto& tool : *tools) names.add(devHeadline(tool.safetyInfo));
    for (const auto* devices : {&in.simulators, &in.saved.simulatorDevices})
        for (const auto& device : *devices) names.add(devHeadline(device.safetyInfo));
    for (const auto* runtimes : {&in.runtimes, &in.saved.simulatorRuntimes})
        for (const auto& runtime : *runtimes) names.add(devHeadline(runtime.safetyInfo));
}

void devRankNames(const PlanInputs& in) {
    auto& names = DevNameRanks::forThisThread();
    // Counts rows and groups but no artefacts, as an estimate of the names in use. It may count a
    // text several times, which only makes the trimming more lenient.
    std::size_t count = in.tools.size() + in.saved.devTools.size() + in.simulators.size() +
                        in.saved.simulatorDevices.size() + in.runtimes.size() + in.saved.simulatorRuntimes.size();
    count += in.groups.size() + in.saved.projectGroups.size();
    // Trimming has to come before the first name is added: it frees entries, and any slot taken
    // earlier would dangle.
    names.trim(count);
    devAddRowNames(in, names);
    for (const auto* groups : {&in.groups, &in.saved.projectGroups})
        for (const auto& group : *groups) names.add(group.displayName);
    names.rankAll();
}

}  // namespace

// Makes a plan from nothing. The order of the calls is fixed: tools before their entries, entries
// in the order tools, projects, devices, and the first row last, because it reads the finished
// lists and section flags.
DevToolsPlan makePlan(const PlanInputs& inputs) {
    // Ranks all row and group names together, so the sorts that follow seldom find a new text and
    // rarely rank again.
    if (inputs.sort == SortOption::nameAZ) devRankNames(inputs);
    DevPlanBuilder builder{inputs, {}, {}};
    auto& plan = builder.plan;
    plan.hasLastScanRows = !inputs.saved.devTools.empty() || !inputs.saved.simulatorDevices.empty() ||
                           !inputs.saved.simulatorRuntimes.empty() || !inputs.saved.projectGroups.empty();
    plan.hasLiveRows =
        !inputs.tools.empty() || !inputs.simulators.empty() || !inputs.runtimes.empty() || !inputs.groups.empty();
    builder.buildTools();
    builder.buildSimulators();
    builder.buildRuntimes();
    builder.buildToolEntries();
    builder.buildProjects();
    builder.buildDeviceAndRuntimeEntries();
    builder.buildChips();
    builder.buildFirstRow();
    // `plan` is a reference into the builder, so a plain return would copy the whole plan; the
    // move has to be written out.
    return std::move(plan);
}

// Lays the sort keys of all groups out in flat tables, so a change of order need not walk the
// findings. Name ranks are not filled here; `devRankKeys` adds them when a sort by name asks for
// them.
ProjectSortKeys makeProjectSortKeys(const std::vector<ProjectGroup>& live, const std::vector<ProjectGroup>& saved) {
    ProjectSortKeys keys;
    // Addresses and sizes of the two lists tie the tables to them: the keys serve these very
    // vectors, not equal copies.
    keys.liveGroups = live.data();
    keys.liveCount = live.size();
    keys.savedGroups = saved.data();
    keys.savedCount = saved.size();
    const std::size_t groupCount = live.size() + saved.size();
    keys.groupBytes.reserve(groupCount);
    keys.groupNewest.reserve(groupCount);
    keys.artifactStart.reserve(live.size());
    for (const auto& group : live) {
        // Groups with 2 and 3 artefacts get the starts 0 and 2, so artefact 1 of the second group
        // is at 3.
        keys.artifactStart.push_back(static_cast<int>(keys.artifactBytes.size()));
        int64_t total = 0;
        Date newest = distantPast();
        for (const auto& artifact : group.artifacts) {
            // Has to add up the same way as `buildLiveProjects`, or a reordered plan and a new one
            // could place a card differently.
            total = ByteCount::sum(total, artifact.sizeBytes);
            newest = std::max(newest, artifact.lastModified);
            keys.artifactBytes.push_back(artifact.sizeBytes);
            keys.artifactDates.push_back(artifact.lastModified);
        }
        keys.groupBytes.push_back(total);
        keys.groupNewest.push_back(newest);
    }
    // Follows the live groups, as `placeOf` expects. Saved groups add nothing to the artefact
    // tables.
    for (const auto& group : saved) {
        keys.groupBytes.push_back(group.totalBytes());
        keys.groupNewest.push_back(devGroupModified(group));
    }
    return keys;
}

namespace {

// The names of `keys`' groups and live artefacts ranked, unless the ranks
// they hold still compare with those taken now. The other lists' names are
// given keys first: their rows are sorted by the same ranking.
void devRankKeys(const PlanInputs& in, ProjectSortKeys& keys) {
    auto& names = DevNameRanks::forThisThread();
    // Done before the generations are compared: a new name among the rows changes the ranking, and
    // ranks kept from before would then no longer match.
    devAddRowNames(in, names);
    names.rankAll();
    if (keys.rankGeneration == names.generation()) return;
    // This may clear the table, so the slots are taken only afterwards.
    devRankNames(in);
    std::vector<const int*> groupPlaces;
    groupPlaces.reserve(keys.groupBytes.size());
    for (const auto* groups : {&in.groups, &in.saved.projectGroups})
        for (const auto& group : *groups) groupPlaces.push_back(names.rankSlot(group.displayName));
    std::vector<const int*> artifactPlaces;
    artifactPlaces.reserve(keys.artifactBytes.size());
    for (const auto& group : in.groups)
        for (const auto& artifact : group.artifacts)
            artifactPlaces.push_back(names.rankSlot(devHeadline(artifact.safetyInfo)));
    // The artefacts' headlines may have brought new texts, so the ranking is brought up to date
    // before any slot is read.
    names.rankAll();
    // Filled in the order of the byte and date tables, live groups before saved ones, so that one
    // place serves all three.
    keys.groupNameRanks.clear();
    for (const int* slot : groupPlaces) keys.groupNameRanks.push_back(*slot);
    keys.artifactNameRanks.clear();
    for (const int* slot : artifactPlaces) keys.artifactNameRanks.push_back(*slot);
    // Stored last, after the final ranking; an earlier number could already be out of date and
    // force the work again next time.
    keys.rankGeneration = names.generation();
}

}  // namespace

// Takes the previous plan over and only changes its order. The inputs must hold the lists and the
// filter that plan was made from, because its indices are used without a check. `keys` changes
// only for a sort by name, when its ranks are renewed.
DevToolsPlan reorderedPlan(DevToolsPlan previous, const PlanInputs& inputs, ProjectSortKeys& keys) {
    if (inputs.sort == SortOption::nameAZ) devRankKeys(inputs, keys);
    DevPlanBuilder builder{inputs, std::move(previous), {}};
    builder.reorder(keys);
    return std::move(builder.plan);
}

// Changes `plan` and `entries` in place. No value means that the plan did not fit these lists and
// a new one is needed; a value with no groups means that no level had moved.
std::optional<LevelMoves> replanMovedLevels(DevToolsPlan& plan, std::vector<SelectAll::Entry>& entries,
                                            const PlanInputs& inputs, ProjectSortKeys& keys) {
    DevPlanBuilder builder{inputs, std::move(plan), {}};
    LevelMoves moves;
    const bool applied = builder.applyMovedLevels(entries, keys, moves);
    // The plan was moved into the builder, so it is handed back before the result is looked at;
    // otherwise a refusal would leave the caller with an emptied plan.
    plan = std::move(builder.plan);
    if (!applied) return std::nullopt;
    return moves;
}

// Counts the ticked ones among the eligible artefacts: of 3, none ticked gives none, 2 give mixed
// and 3 give all.
SelectAllTriState cardBoxState(const ProjectCard& card, const std::vector<ProjectCacheArtifact>& artifacts,
                               const std::set<std::string>& selectedArtifactIDs) {
    std::size_t ticked = 0;
    if (!selectedArtifactIDs.empty())
        for (const int k : card.eligibleArtifactIndices)
            if (selectedArtifactIDs.contains(artifacts[k].path.native())) ++ticked;
    // Tested first, so a card without eligible artefacts reads as none and not as all, although 0
    // equals its count.
    if (ticked == 0) return SelectAllTriState::none;
    return ticked == card.eligibleArtifactIndices.size() ? SelectAllTriState::all : SelectAllTriState::mixed;
}

// The first shown artefact at medium level that has a reason to be checked speaks for the whole
// card, and its reason is the only text. Without one, the headlines are joined in the order shown,
// repeats included. No indices give an empty text.
std::string projectSummary(const ProjectGroup& group, std::span<const int> shownIndices) {
    for (const int k : shownIndices) {
        const auto& artifact = group.artifacts[k];
        if (artifact.checkFirstReason && artifact.safetyInfo.level == SafetyLevel::medium)
            return summary(*artifact.checkFirstReason);
    }
    std::string joined;
    const auto separator = localized(", ");
    for (const int k : shownIndices) {
        if (!joined.empty()) joined += separator;
        joined += localized(group.artifacts[k].safetyInfo.headline.view());
    }
    return joined;
}

// Two types X and Y give "Project, X, Y" before translation. A group with no inferred type gives
// just "Project", which is a text of its own, so no separator is left hanging.
std::string projectIconLabel(const ProjectGroup& group) {
    std::string types;
    const auto separator = localized(", ");
    for (const auto type : group.inferredTypes) {
        if (!types.empty()) types += separator;
        types += displayName(type);
    }
    return types.empty() ? localized("Project") : localized("Project, ") + types;
}

}  // namespace vantorel::DevTools
