#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Models/DeveloperFindings.h"
#include "Models/LastScanRows.h"
#include "Services/Cleaning/SafeFirstSelectAll.h"
#include "Services/Cleaning/SafetyFilter.h"
#include "Services/Cleaning/SortOption.h"

namespace vantorel::DevTools {

// A row of the tool, simulator or runtime lists, or a project card: the id
// it was made for and its position in the live list, or in the saved list
// of the last scan. The id views the finding's own id (a group's: its root)
// in the list the plan was made from, as the select-all keys do: a plan is
// made again whenever one of its lists is published, while the list it
// viewed still stands, so a plan of thousands of cards copies no id.
struct RowKey {
    std::string_view id;
    int index = 0;
    bool isFromLastScan = false;
    bool operator==(const RowKey&) const = default;
};

// Positions of a group's artefacts. A project holds a handful, so they
// live in place and a plan of thousands of cards makes no list per card;
// only a larger group spills to the heap.
class ArtifactIndices {
public:
    using value_type = int;
    using iterator = const int*;
    using const_iterator = const int*;

    ArtifactIndices() = default;
    ArtifactIndices(std::initializer_list<int> indices) {
        for (const int k : indices) push_back(k);
    }

    void push_back(int k) {
        if (count_ < inlineCapacity) {
            local_[count_++] = k;
            return;
        }
        if (count_ == inlineCapacity) spill_.assign(local_.begin(), local_.end());
        spill_.push_back(k);
        ++count_;
    }
    const int* data() const { return count_ > inlineCapacity ? spill_.data() : local_.data(); }
    int* data() { return count_ > inlineCapacity ? spill_.data() : local_.data(); }
    std::size_t size() const { return static_cast<std::size_t>(count_); }
    bool empty() const { return count_ == 0; }
    const int* begin() const { return data(); }
    const int* end() const { return data() + count_; }
    int operator[](std::size_t k) const { return data()[k]; }
    int& operator[](std::size_t k) { return data()[k]; }

    bool operator==(const ArtifactIndices& other) const { return std::ranges::equal(*this, other); }
    bool operator==(const std::vector<int>& other) const { return std::ranges::equal(*this, other); }

private:
    static constexpr int inlineCapacity = 6;
    int count_ = 0;
    std::array<int, inlineCapacity> local_{};
    std::vector<int> spill_;
};

// One project card: the key, and what the card shows of the group. Its
// summary is a text, made when the card is drawn (`projectSummary`).
struct ProjectCard {
    RowKey key;  // id: the group's root path
    // Shown artefacts in display order (a saved card: stored order).
    ArtifactIndices visibleArtifactIndices;
    int64_t visibleBytes = 0;
    SafetyLevel level = SafetyLevel::safe;
    // What the card's box acts on, in store order (live cards only).
    ArtifactIndices eligibleArtifactIndices;
    SelectAllTriState boxState = SelectAllTriState::none;
    bool operator==(const ProjectCard&) const = default;
};

// One row the header's select-all acts on. The ids are views of the ids in
// the store's lists the plan was made from, not copies: a plan names every
// listed row, and the select-all is made again whenever one of those lists
// is published, while the list it viewed still stands.
struct SelectAllKey {
    enum class Kind { tool, artifact, simulator, runtime };
    Kind kind = Kind::tool;
    std::string_view id;  // the tool, device or runtime id; the group id of an artefact
    std::string_view artifactID;
    bool operator==(const SelectAllKey&) const = default;
    auto operator<=>(const SelectAllKey&) const = default;
};

// What the "Developer Projects" section shows.
enum class ProjectsSection {
    hidden,
    // Still looking, nothing found: three placeholder cards.
    searching,
    cards,
};

// The first thing of the list: a live tool row ("tool:" + id), or a
// section header ("simulators", "runtimes", "projects").
using FirstRowID = std::optional<std::string>;

inline constexpr int searchingPlaceholderWidths[] = {140, 110, 160};
inline constexpr int trailingPlaceholderWidth = 130;

// Everything one drawing of the developer screen works from, made once per
// change of the store's lists, the selection, the filter or the sort.
struct DevToolsPlan {
    std::vector<RowKey> tools;
    std::vector<int> filteredToolIndices;
    bool simulatorSectionVisible = false;
    std::vector<RowKey> simulators;
    std::vector<int> runningSimulatorIndices;
    bool runtimeSectionVisible = false;
    std::vector<RowKey> runtimes;
    std::vector<ProjectCard> projects;
    ProjectsSection projectsSection = ProjectsSection::hidden;
    bool showsTrailingPlaceholder = false;
    // Live cards found so far while the project search runs.
    std::optional<int> projectSearchFound;
    std::vector<SafeFirstSelectAll<SelectAllKey>::Entry> selectAllEntries;
    // all, safe, checkFirst
    std::array<int, 3> chipCounts{};
    FirstRowID firstRowID;
    // By live group: its card in `projects` and its first artefact entry in
    // `selectAllEntries` (-1: none), so a tick finds what it changes
    // without making the plan again.
    std::vector<int> cardOfLiveGroup;
    std::vector<int> firstEntryOfLiveGroup;
    // Every live artefact's level, by group and artefact, as the plan saw
    // it: a publication that moves levels in place is told by them.
    std::vector<SafetyLevel> liveArtifactLevels;
    bool hasLastScanRows = false;
    bool hasLiveRows = false;

    bool nothingMatchesFilter() const {
        return tools.empty() && !simulatorSectionVisible && !runtimeSectionVisible && projects.empty();
    }
    int chipCount(SafetyFilter filter) const;
    bool operator==(const DevToolsPlan&) const = default;
};

struct Selections {
    std::set<std::string> devToolIDs;
    std::set<std::string> artifactIDs;
    std::set<std::string> simulatorIDs;
    std::set<std::string> runtimeIDs;
};

struct PlanInputs {
    const std::vector<DevTool>& tools;
    const std::vector<SimulatorDevice>& simulators;
    const std::vector<SimulatorDevice>& runningSimulators;
    const std::vector<SimulatorRuntime>& runtimes;
    const std::vector<ProjectGroup>& groups;
    const LastScanRows& saved;
    // The filter in effect: the stored one, or "safe" during a visit.
    SafetyFilter filter = SafetyFilter::safe;
    SortOption sort = SortOption::sizeDesc;
    const Selections* selections = nullptr;
    bool isScanningProjects = false;
    // Rows the running safe cleanup already shows as removed (by their
    // standardized paths); none when no such cleanup runs.
    std::function<bool(const std::vector<std::string>&)> isRemovedBySafeCleanup;
    // The plan made last from the same lists. Chip counts depend on nothing
    // else, so they are taken from it; when the filter, the selection and
    // the cleanup's removals are also the same (a new sort), so are the
    // select-all entries, which are then left out: their holder keeps them.
    const DevToolsPlan* previousOfSameLists = nullptr;
    bool keepsSelectAll = false;
    // The roots of `groups`, when the caller keeps them from one plan to the
    // next; else they are gathered for this plan.
    const std::unordered_set<std::string_view>* liveRoots = nullptr;
};

DevToolsPlan makePlan(const PlanInputs& inputs);

// What project cards and their artefacts sort by, for one list of live
// groups and one of saved groups, laid out densely: a group's keys at its
// index (saved groups after the live ones), a live group's artefacts from
// `artifactStart[g]`. Made once per publication of either list, so a new
// order reads these tables rather than the findings scattered in memory.
struct ProjectSortKeys {
    // The lists it was made from (only compared).
    const ProjectGroup* liveGroups = nullptr;
    std::size_t liveCount = 0;
    const ProjectGroup* savedGroups = nullptr;
    std::size_t savedCount = 0;

    std::vector<int64_t> groupBytes;
    std::vector<Date> groupNewest;
    std::vector<int> artifactStart;
    std::vector<int64_t> artifactBytes;
    std::vector<Date> artifactDates;
    // Name ranks: made when names first decide an order, and again once the
    // ranking they were taken from has changed (0: none made).
    std::vector<int> groupNameRanks;
    std::vector<int> artifactNameRanks;
    uint64_t rankGeneration = 0;

    bool isFor(const std::vector<ProjectGroup>& live, const std::vector<ProjectGroup>& saved) const {
        return liveGroups == live.data() && liveCount == live.size() && savedGroups == saved.data() &&
               savedCount == saved.size();
    }
};

ProjectSortKeys makeProjectSortKeys(const std::vector<ProjectGroup>& live, const std::vector<ProjectGroup>& saved);

// `previous`, made from the same lists, filter, selection and cleanup as
// `inputs` but in another order, put in `inputs.sort`: the same plan
// `makePlan(inputs)` makes, less the select-all entries its holder keeps,
// with no row or card made again. `keys` are those of `inputs`' groups.
DevToolsPlan reorderedPlan(DevToolsPlan previous, const PlanInputs& inputs, ProjectSortKeys& keys);

// The box of a card over `artifacts` (its group's), from the selection.
SelectAllTriState cardBoxState(const ProjectCard& card, const std::vector<ProjectCacheArtifact>& artifacts,
                               const std::set<std::string>& selectedArtifactIDs);

// The card summary: the reason of the first shown check-first artefact
// that has one, else the shown headlines joined with ", ".
std::string projectSummary(const ProjectGroup& group, std::span<const int> shownIndices);
// "Project, Node, Rust", or "Project" without types.
std::string projectIconLabel(const ProjectGroup& group);

// The header's select-all change, applied through the store's setters by
// the caller; kept here so tests see which keys a click names.
using SelectAll = SafeFirstSelectAll<SelectAllKey>;

// What a publication that moved some live artefacts' safety levels in place
// changed in a plan: the groups whose levels moved (ascending), and whether
// a card came or went.
struct LevelMoves {
    std::vector<int> groups;
    bool cardsCameOrWent = false;
};

// `plan`, made from `inputs`' lists before the levels of some live
// artefacts moved where they stand (nothing else of any list changed), and
// its select-all `entries`, taken to what `makePlan(inputs)` makes: the
// chips follow the moves, only the moved groups' cards and entries are made
// again. Nothing, with both unchanged, when `plan` was not made from these
// lists. `keys` are those of `inputs`' groups.
std::optional<LevelMoves> replanMovedLevels(DevToolsPlan& plan, std::vector<SelectAll::Entry>& entries,
                                            const PlanInputs& inputs, ProjectSortKeys& keys);

inline constexpr std::string_view filterKey = "filter.devTools";
inline constexpr std::string_view sortKey = "sort.devTools";

}  // namespace vantorel::DevTools
