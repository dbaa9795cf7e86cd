/*
 * Turns selection changes into edits of the id sets held by scanSelection_. The setters copy the
 * current set, change the copy and hand it back whole, so a call makes at most one write, even for
 * a bulk change. Project artifacts can be named by ids or by indices; the id form looks up the
 * indices and then goes through the index form.
 */
#include "Services/Store/KestroStore.h"

#include <algorithm>

// Selecting and deselecting rows of the junk and developer lists. Selecting
// checks that the row exists; deselecting never searches.
namespace vantorel {

namespace {

// idOf hides how a row exposes its id: CacheItem has a method, DevTool a plain field. The search
// is linear, which suits a single id.
template <typename Rows, typename IDOf>
bool containsRow(const Rows& rows, const std::string& id, IDOf idOf) {
    return std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return idOf(row) == id; });
}

// Erasing an id that is not in the set is no error, so deselecting twice does no harm.
void toggle(IDSet& ids, const std::string& id, bool isSelected) {
    if (isSelected)
        ids.insert(id);
    else
        ids.erase(id);
}

}  // namespace

void KestroStore::setCacheSelected(const std::string& id, bool isSelected) {
    // Only selecting is checked, so an id whose row has since left the list can still be cleared.
    if (isSelected && !containsRow(cacheItems(), id, [](const CacheItem& item) { return item.id(); })) return;
    auto ids = scanSelection_->cacheIDs();
    toggle(ids, id, isSelected);
    scanSelection_->setCacheIDs(std::move(ids));
}

// Touches only the given ids; other selected rows keep their state. With rows a, b, c and ids a,
// b, x, selecting adds a and b and drops x, while c stays as it was.
void KestroStore::setAllCachesSelected(bool isSelected, const std::vector<std::string>& ids) {
    auto selected = scanSelection_->cacheIDs();
    if (isSelected) {
        // Built once, so the rows are not searched again for each id.
        std::set<std::string> current;
        for (const auto& item : cacheItems()) current.insert(item.id());
        for (const auto& id : ids)
            if (current.contains(id)) selected.insert(id);
    } else {
        for (const auto& id : ids) selected.erase(id);
    }
    scanSelection_->setCacheIDs(std::move(selected));
}

void KestroStore::setDevToolSelected(const std::string& id, bool isSelected) {
    if (isSelected && !containsRow(devTools(), id, [](const DevTool& tool) { return tool.id; })) return;
    auto ids = scanSelection_->devToolIDs();
    toggle(ids, id, isSelected);
    scanSelection_->setDevToolIDs(std::move(ids));
}

void KestroStore::setSimulatorDeviceSelected(const std::string& id, bool isSelected) {
    if (isSelected && !containsRow(simulatorDevices(), id, [](const SimulatorDevice& device) { return device.id; }))
        return;
    auto ids = scanSelection_->simulatorIDs();
    toggle(ids, id, isSelected);
    scanSelection_->setSimulatorIDs(std::move(ids));
}

void KestroStore::setSimulatorRuntimeSelected(const std::string& id, bool isSelected) {
    if (isSelected && !containsRow(simulatorRuntimes(), id, [](const SimulatorRuntime& runtime) { return runtime.id; }))
        return;
    auto ids = scanSelection_->simulatorRuntimeIDs();
    toggle(ids, id, isSelected);
    scanSelection_->setSimulatorRuntimeIDs(std::move(ids));
}

// The artifact is sought only inside the matching group. The first artifact of the second group
// gives {1, 0}; a miss at either level gives nullopt. The indices hold only while projectGroups()
// stays unchanged.
std::optional<std::pair<int, int>> KestroStore::projectArtifactIndices(const std::string& groupID,
                                                                       const std::string& artifactID) const {
    const auto& groups = projectGroups();
    auto group = std::find_if(groups.begin(), groups.end(), [&](const ProjectGroup& g) { return g.id() == groupID; });
    if (group == groups.end()) return std::nullopt;
    const auto& artifacts = group->artifacts;
    auto artifact = std::find_if(artifacts.begin(), artifacts.end(),
                                 [&](const ProjectCacheArtifact& a) { return a.id() == artifactID; });
    if (artifact == artifacts.end()) return std::nullopt;
    return std::pair{static_cast<int>(group - groups.begin()), static_cast<int>(artifact - artifacts.begin())};
}

// Indices outside the current lists are ignored, for deselecting too, because the id has to be
// read from the row.
void KestroStore::setProjectArtifactSelected(int groupIndex, int artifactIndex, bool isSelected) {
    const auto& groups = projectGroups();
    if (groupIndex < 0 || groupIndex >= static_cast<int>(groups.size())) return;
    const auto& artifacts = groups[groupIndex].artifacts;
    if (artifactIndex < 0 || artifactIndex >= static_cast<int>(artifacts.size())) return;
    auto ids = scanSelection_->artifactIDs();
    toggle(ids, artifacts[artifactIndex].id(), isSelected);
    scanSelection_->setArtifactIDs(std::move(ids));
}

void KestroStore::setProjectArtifactSelected(const std::string& groupID, const std::string& artifactID,
                                             bool isSelected) {
    // Unlike the other lists, deselecting here also needs the row to exist; an unknown pair
    // changes nothing.
    if (auto indices = projectArtifactIndices(groupID, artifactID))
        setProjectArtifactSelected(indices->first, indices->second, isSelected);
}

}  // namespace vantorel
