/*
 * Holds the fixed facts about storage groups and folds a stream of measuring events into one state
 * from which progress and results are read. `apply` files roots as measured, skipped or locked;
 * `isDone` looks a root up in those three lists, and the group, count and fraction queries build
 * on it. `apply` does not touch `isComplete`, which the queries read as the end of the whole
 * measurement.
 */
#include "Models/EverythingElse.h"

#include <algorithm>

#include "Utilities/ByteCount.h"

namespace vantorel {

// ---- Groups and buckets -----------------------------------------------------

namespace EverythingElseGroups {

namespace {
using G = EverythingElseGroup;
using B = EverythingElseBucket;

struct GroupRow {
    G group;
    std::string_view raw;
    bool measured;
    B bucket;
};
// Row order matters twice: `row` indexes by enum value, so the rows must follow the order of the
// enum, and `all`, `measured` and `groups` hand their groups out in this order.
constexpr GroupRow groupRows[] = {
    {G::otherApps, "otherApps", true, B::managedInApps},
    {G::mediaLibraries, "mediaLibraries", true, B::managedInApps},
    {G::mailAndMessages, "mailAndMessages", true, B::managedInApps},
    {G::protectedCaches, "protectedCaches", true, B::leftAlone},
    {G::developer, "developer", true, B::yourFiles},
    {G::appData, "appData", true, B::leftAlone},
    {G::documents, "documents", true, B::yourFiles},
    {G::otherUsers, "otherUsers", true, B::managedByMacOS},
    {G::trash, "trash", false, B::managedInApps},
    {G::macOS, "macOS", false, B::managedByMacOS},
    {G::systemData, "systemData", false, B::managedByMacOS},
};

const GroupRow& row(G group) {
    return groupRows[static_cast<size_t>(group)];
}
}  // namespace

const std::vector<EverythingElseGroup>& all() {
    static const std::vector<G> groups = [] {
        std::vector<G> result;
        for (const auto& row : groupRows) result.push_back(row.group);
        return result;
    }();
    return groups;
}

const std::vector<EverythingElseGroup>& measured() {
    static const std::vector<G> groups = [] {
        std::vector<G> result;
        for (const auto& row : groupRows)
            if (row.measured) result.push_back(row.group);
        return result;
    }();
    return groups;
}

bool isMeasured(EverythingElseGroup group) {
    return row(group).measured;
}

EverythingElseBucket bucket(EverythingElseGroup group) {
    return row(group).bucket;
}

std::string_view rawValue(EverythingElseGroup group) {
    return row(group).raw;
}

std::optional<EverythingElseGroup> fromRawValue(std::string_view raw) {
    for (const auto& row : groupRows)
        if (row.raw == raw) return row.group;
    return std::nullopt;
}

// Listed by hand, apart from `groupRows`: a new bucket has to be added here as well as in the
// switch of `rawValue`.
const std::vector<EverythingElseBucket>& allBuckets() {
    static const std::vector<B> buckets{B::managedInApps, B::yourFiles, B::leftAlone, B::managedByMacOS};
    return buckets;
}

std::vector<EverythingElseGroup> groups(EverythingElseBucket bucket) {
    std::vector<G> result;
    for (const auto& row : groupRows)
        if (row.bucket == bucket) result.push_back(row.group);
    return result;
}

std::string_view rawValue(EverythingElseBucket bucket) {
    switch (bucket) {
    case B::managedInApps:
        return "managedInApps";
    case B::yourFiles:
        return "yourFiles";
    case B::leftAlone:
        return "leftAlone";
    case B::managedByMacOS:
        return "managedByMacOS";
    }
    return {};
}

}  // namespace EverythingElseGroups

// ---- Measured roots ---------------------------------------------------------

EverythingElseMeasuredRoot::EverythingElseMeasuredRoot(EverythingElseMeasureRoot root,
                                                       std::vector<OverviewSizedItem> folders, int64_t looseFileBytes)
    : root(std::move(root)), folders(std::move(folders)), looseFileBytes(std::max<int64_t>(looseFileBytes, 0)) {}

// The constructor raises a negative loose-file size to 0, so one passed there cannot lower the
// sum.
int64_t EverythingElseMeasuredRoot::totalBytes() const {
    int64_t total = looseFileBytes;
    for (const auto& folder : folders) total = ByteCount::sum(total, folder.bytes);
    return total;
}

// ---- The measurement --------------------------------------------------------

namespace {

void appendOnce(std::vector<EverythingElseMeasureRoot>& roots, const EverythingElseMeasureRoot& root) {
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
}

}  // namespace

// A repeated event does not add a second entry: roots and results are searched for first, and
// games and tools are keyed by path, where the newest value wins.
void EverythingElseMeasurement::apply(const EverythingElseMeasureEvent& event) {
    namespace E = EverythingElseMeasureEvents;
    if (const auto* planned = std::get_if<E::Planned>(&event)) {
        plannedRoots = planned->roots;
    } else if (const auto* skipped = std::get_if<E::Skipped>(&event)) {
        rootProgress.erase(skipped->root);
        appendOnce(skipped->locked ? lockedRoots : skippedRoots, skipped->root);
    } else if (const auto* progress = std::get_if<E::Progress>(&event)) {
        auto& entry = rootProgress[progress->root];
        // An entry only rises and stays within 0 to 1: it starts at 0, so reports of 0.6, 0.4 and
        // 1.7 leave 0.6, 0.6 and 1.
        entry = std::max(entry, std::min(progress->fraction, 1.0));
    } else if (const auto* measured = std::get_if<E::Measured>(&event)) {
        const auto& root = measured->root.root;
        rootProgress.erase(root);
        // A root measured again replaces its earlier result and moves to the end of the list.
        std::erase_if(measuredRoots, [&](const EverythingElseMeasuredRoot& each) { return each.root == root; });
        measuredRoots.push_back(measured->root);
    } else if (const auto* macOS = std::get_if<E::MacOS>(&event)) {
        macOSBytes = std::max<int64_t>(macOS->bytes, 0);
    } else if (const auto* games = std::get_if<E::SteamGames>(&event)) {
        for (const auto& game : games->games) steamGames.insert_or_assign(game.installPath, game);
    } else if (const auto* tools = std::get_if<E::CommandLineTools>(&event)) {
        for (const auto& [path, name] : tools->tools) commandLineTools.insert_or_assign(path, name);
    }
}

// A locked or skipped root counts as done too; otherwise it would hold its group open and keep the
// fraction below 1 until `isComplete` is set.
bool EverythingElseMeasurement::isDone(const EverythingElseMeasureRoot& root) const {
    const auto holds = [&](const std::vector<EverythingElseMeasureRoot>& roots) {
        return std::find(roots.begin(), roots.end(), root) != roots.end();
    };
    return holds(lockedRoots) || holds(skippedRoots) ||
           std::any_of(measuredRoots.begin(), measuredRoots.end(),
                       [&](const EverythingElseMeasuredRoot& measured) { return measured.root == root; });
}

bool EverythingElseMeasurement::hasFinished(EverythingElseGroup group) const {
    // Groups that are not measured have no roots to wait for, so they finish with the whole
    // measurement.
    if (!EverythingElseGroups::isMeasured(group)) return isComplete;
    if (isComplete) return true;
    // Before the plan arrives, `all_of` over no roots would be true and report each group as
    // finished. Once there is a plan, a measured group without planned roots does count as
    // finished.
    if (plannedRoots.empty()) return false;
    return std::all_of(plannedRoots.begin(), plannedRoots.end(),
                       [&](const EverythingElseMeasureRoot& root) { return root.group != group || isDone(root); });
}

// One locked root is enough, even when the group's other roots were measured.
bool EverythingElseMeasurement::isLocked(EverythingElseGroup group) const {
    return std::any_of(lockedRoots.begin(), lockedRoots.end(),
                       [&](const EverythingElseMeasureRoot& root) { return root.group == group; });
}

int EverythingElseMeasurement::finishedRootCount() const {
    return static_cast<int>(std::count_if(plannedRoots.begin(), plannedRoots.end(),
                                          [&](const EverythingElseMeasureRoot& root) { return isDone(root); }));
}

// Groups come in table order, not plan order, and each appears once however many roots it has.
std::vector<EverythingElseGroup> EverythingElseMeasurement::plannedGroups() const {
    std::vector<EverythingElseGroup> groups;
    for (auto group : EverythingElseGroups::measured())
        if (std::any_of(plannedRoots.begin(), plannedRoots.end(),
                        [&](const EverythingElseMeasureRoot& root) { return root.group == group; }))
            groups.push_back(group);
    return groups;
}

// Works from `plannedGroups`, so groups without a planned root stay out of the count.
int EverythingElseMeasurement::finishedGroupCount() const {
    const auto groups = plannedGroups();
    return static_cast<int>(
        std::count_if(groups.begin(), groups.end(), [&](EverythingElseGroup group) { return hasFinished(group); }));
}

std::optional<EverythingElseMeasureRoot> EverythingElseMeasurement::currentRoot() const {
    for (const auto& root : plannedRoots)
        if (!isDone(root)) return root;
    return std::nullopt;
}

// Each root weighs the same, whatever its size. With four planned, one done and the current one at
// 0.5, the result is (0.5 + 1) / 4 = 0.375. Progress of a root other than the current one does not
// show. The check for an empty plan comes first and avoids dividing by zero.
double EverythingElseMeasurement::walkFraction() const {
    if (plannedRoots.empty()) return 0;
    if (isComplete) return 1;
    double current = 0;
    if (const auto root = currentRoot()) {
        const auto found = rootProgress.find(*root);
        if (found != rootProgress.end()) current = found->second;
    }
    return std::min(1.0, (current + finishedRootCount()) / static_cast<double>(plannedRoots.size()));
}

// The value `walkFraction` reaches once the current root is done: (1 + 1) / 4 = 0.5 in the same
// case. With all four done the quotient would be 5 / 4, hence the cap.
double EverythingElseMeasurement::walkCeiling() const {
    if (plannedRoots.empty()) return 0;
    if (isComplete) return 1;
    return std::min(1.0, (finishedRootCount() + 1) / static_cast<double>(plannedRoots.size()));
}

// Loose bytes go only with a root that is dropped whole; when just some folders go, they stay, and
// the rebuilt root's total shrinks by the dropped folders alone. The plan, the progress and the
// other lists are copied unchanged.
EverythingElseMeasurement EverythingElseMeasurement::droppingFolders(
    const std::function<bool(const std::string&)>& drops) const {
    EverythingElseMeasurement copy = *this;
    copy.measuredRoots.clear();
    for (const auto& measured : measuredRoots) {
        if (drops(measured.root.path())) continue;
        std::vector<OverviewSizedItem> kept;
        kept.reserve(measured.folders.size());
        for (const auto& folder : measured.folders)
            if (!drops(folder.path)) kept.push_back(folder);
        if (kept.size() == measured.folders.size())
            copy.measuredRoots.push_back(measured);
        else
            copy.measuredRoots.emplace_back(measured.root, std::move(kept), measured.looseFileBytes);
    }
    return copy;
}

}  // namespace vantorel
