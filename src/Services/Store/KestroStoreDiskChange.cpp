#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "Services/Store/KestroStore.h"
#include "Services/Store/TakenResult.h"
#include "Utilities/ByteCount.h"
#include "Utilities/StandardizedPath.h"

// What changed on disk, applied to every list and figure in one place. The
// removers and the Trash watcher only say what moved; nothing here knows
// which of them moved it.
namespace vantorel {

namespace fs = std::filesystem;

namespace {

const std::string& keyOf(const fs::path& path, std::string& scratch) {
    if (isStandardizedAbsolutePath(path.native())) return path.native();
    scratch = standardizedPath(path);
    return scratch;
}

// The bytes measured for `path` when a measurement of it landed.
std::optional<int64_t> measuredBytes(const std::map<std::string, int64_t>& sizes, const fs::path& path) {
    std::string scratch;
    const auto found = sizes.find(keyOf(path, scratch));
    if (found == sizes.end()) return std::nullopt;
    return found->second;
}

// The apps' removable bytes with each app of `summed` added up again from
// its footprint and each app of `gone` dropped; an app the totals never
// held stays out.
template <typename Totals, typename Footprints>
Totals refreshedFootprintTotals(Totals totals, Footprints& footprints, const IDSet& summed, const IDSet& gone) {
    for (const auto& id : gone) totals.erase(id);
    for (const auto& id : summed) {
        if (!totals.contains(id)) continue;
        int64_t total = 0;
        for (const auto& item : footprints[id]) total = ByteCount::sum(total, item.bytes);
        totals[id] = total;
    }
    return totals;
}

}  // namespace

void KestroStore::applyDiskChange(const DiskChange& change) {
    if (change.empty()) return;
    // The walk that takes what left notes the places of the rows that stay,
    // so the longest lists are read once.
    DiskChangePlaces places(change);
    const bool noted = !change.left.empty();
    if (noted) removeRowsTakenBy(change, &places);
    measureChangedContents(places, noted);
    // Browser Caches' result line and receipt tell of its own last clean:
    // once another remover has changed the disk they no longer describe the
    // page, which is told (even with nothing to withdraw) and shows the
    // folders as they are now.
    auto browserResult = browserCacheCleanup();
    if (!browserResult.isCleaning) {
        browserResult.message.reset();
        browserResult.receipt.reset();
        setBrowserCacheCleanup(std::move(browserResult));
    }
}

void KestroStore::removeRowsTakenBy(const DiskChange& change, DiskChangePlaces* notes) {
    const DiskChangeTakes takes(change.left);
    removeScanRows(
        GoneTest::atOrBelowStandardizedPaths(std::unordered_set<std::string>(change.left.begin(), change.left.end())),
        notes);

    // Large files and leftovers leave by the paths they are made of; those
    // inside a folder that left are named here with the folder. The saved
    // rows at or below what left went above, so only the file forgets them.
    std::set<std::string> deleted = change.left;
    for (const auto& file : largeFiles())
        for (const auto& part : file.componentPaths)
            if (takes(part)) deleted.insert(part.string());
    for (const auto& item : orphanLeftovers())
        if (takes(item.path)) deleted.insert(item.id());
    removeUserSelectedRows(deleted);

    // An app whose bundle left is no longer installed; what it claimed that
    // left is no one's footprint any more.
    auto& footprints = state_.appFootprintItemsByAppID;
    IDSet appsGone;
    for (const auto& app : installedApps())
        if (takes(app.bundleURL)) appsGone.insert(app.id());
    IDSet prunedApps;
    for (auto& [appID, items] : footprints)
        if (std::erase_if(items, [&](const OverviewSizedItem& item) { return takes(item.path); }) > 0)
            prunedApps.insert(appID);
    if (!appsGone.empty()) {
        auto apps = installedApps();
        std::erase_if(apps, [&](const InstalledApp& app) { return appsGone.contains(app.id()); });
        auto selected = selectedAppIDs();
        for (const auto& id : appsGone) {
            selected.erase(id);
            footprints.erase(id);
            prunedApps.erase(id);
        }
        if (selected != selectedAppIDs()) setSelectedAppIDs(std::move(selected));
        setInstalledApps(std::move(apps));
    }
    if (!prunedApps.empty() || !appsGone.empty())
        setRemovableBytesByAppID(refreshedFootprintTotals(removableBytesByAppID(), footprints, prunedApps, appsGone));
    forgetInLastScanFile(std::move(deleted));
}

void KestroStore::noteCacheItemPlaces(const CacheItem& item, DiskChangePlaces& notes) {
    const auto& keys = item.standardizedPaths();
    const auto& hashes = item.standardizedPathHashes();
    if (keys.size() == item.locations().size() && hashes.size() == keys.size()) {
        notes.noteKeys(keys, hashes);
    } else {
        for (const auto& location : item.locations()) notes.noteAsWritten(location.path.native());
    }
}

void KestroStore::noteDevToolPlaces(const DevTool& tool, DiskChangePlaces& notes) {
    const auto& keys = tool.standardizedPaths;
    if (keys.size() != tool.paths.size()) {
        for (const auto& path : tool.paths) notes.note(path);
    } else if (tool.placeHashes.fit(keys.size())) {
        notes.noteKeys(keys, tool.placeHashes.keys());
    } else {
        for (const auto& key : keys) notes.note(key);
    }
}

void KestroStore::noteProjectGroupPlaces(const ProjectGroup& group, DiskChangePlaces& notes) {
    const auto& artifacts = group.artifacts;
    if (group.artifactPlaceHashes.fit(artifacts.size())) {
        for (std::size_t i = 0; i < artifacts.size(); ++i)
            if (notes.mayNote(group.artifactPlaceHashes.keys()[i])) notes.noteAsWritten(artifacts[i].path.native());
    } else {
        for (const auto& artifact : artifacts) notes.noteAsWritten(artifact.path.native());
    }
}

void KestroStore::measureChangedContents(DiskChangePlaces& places, bool rowsNoted) {
    if (places.needsNoNotes()) return;
    // Every row is asked, so each costs a bit or a length lookup at most; a
    // cache item's folders are asked by the keys and hashes it keeps.
    if (!rowsNoted) {
        ++state_.separateChangedContentWalks;
        for (const auto& item : cacheItems()) noteCacheItemPlaces(item, places);
        for (const auto& tool : devTools()) noteDevToolPlaces(tool, places);
        for (const auto& group : projectGroups()) noteProjectGroupPlaces(group, places);
    }
    for (const auto& item : orphanLeftovers()) places.note(item.path);
    for (const auto& [appID, items] : state_.appFootprintItemsByAppID)
        for (const auto& item : items) places.note(item.path);
    if (places.places().empty()) return;
    auto changed = places.take();

    const int ticket = ++state_.diskChangeTicket;
    for (const auto& path : changed) state_.diskChangeTicketByPath[path] = ticket;
    ++state_.diskChangeMeasurementsInFlight;
    QPointer<KestroStore> self(this);
    startFlow([self, ticket, paths = std::move(changed)](RunningFlow&) -> QCoro::Task<> {
        auto measuring = takenResult(QtConcurrent::run([paths] { return DiskChangeMeasure::remeasure(paths); }));
        const auto measured = co_await measuring;
        if (!self) co_return;
        --self->state_.diskChangeMeasurementsInFlight;
        // Only what no later change asked about again lands.
        DiskChangeMeasure::Remeasured current;
        auto& tickets = self->state_.diskChangeTicketByPath;
        for (const auto& [path, bytes] : measured) {
            const auto found = tickets.find(path);
            if (found == tickets.end() || found->second != ticket) continue;
            tickets.erase(found);
            current.emplace(path, bytes);
        }
        for (const auto& path : paths)
            if (const auto found = tickets.find(path); found != tickets.end() && found->second == ticket)
                tickets.erase(found);
        self->applyRemeasuredContents(current);
        emit self->diskChangeMeasured();
    });
}

void KestroStore::applyRemeasuredContents(const DiskChangeMeasure::Remeasured& measured) {
    if (measured.empty()) return;
    DiskChange nothingLeft;
    std::map<std::string, int64_t> sizes;
    for (const auto& [path, bytes] : measured) {
        if (bytes)
            sizes.emplace(path, *bytes);
        else
            nothingLeft.left.insert(path);
    }
    if (!nothingLeft.left.empty()) removeRowsTakenBy(nothingLeft);
    if (sizes.empty()) return;

    setCacheItemsInPlace([&](CacheItems& items) {
        bool any = false;
        for (auto& item : items) {
            std::optional<std::vector<CacheLocation>> locations;
            for (std::size_t i = 0; i < item.locations().size(); ++i) {
                const auto bytes = measuredBytes(sizes, item.locations()[i].path);
                if (!bytes || *bytes == item.locations()[i].sizeBytes) continue;
                if (!locations) locations = item.locations();
                (*locations)[i].sizeBytes = *bytes;
            }
            if (!locations) continue;
            item = item.withLocations(std::move(*locations));
            any = true;
        }
        return any;
    });
    setDevToolsInPlace([&](DevTools& tools) {
        bool any = false;
        for (auto& tool : tools) {
            bool changed = false;
            for (const auto& path : tool.paths)
                if (const auto bytes = measuredBytes(sizes, path)) {
                    tool.pathSizeBytesByPath[standardizedPath(path)] = *bytes;
                    changed = true;
                }
            if (!changed) continue;
            int64_t total = 0;
            for (const auto& path : tool.paths)
                if (const auto found = tool.pathSizeBytesByPath.find(standardizedPath(path));
                    found != tool.pathSizeBytesByPath.end())
                    total = ByteCount::sum(total, found->second);
            tool.sizeBytes = total;
            tool.isDetected = total > 0;
            any = true;
        }
        return any;
    });
    setProjectGroupsInPlace([&](ProjectGroups& groups) {
        bool any = false;
        for (auto& group : groups)
            for (auto& artifact : group.artifacts)
                if (const auto bytes = measuredBytes(sizes, artifact.path); bytes && *bytes != artifact.sizeBytes) {
                    artifact.sizeBytes = *bytes;
                    any = true;
                }
        return any;
    });
    if (std::any_of(orphanLeftovers().begin(), orphanLeftovers().end(),
                    [&](const UninstallItem& item) { return measuredBytes(sizes, item.path).has_value(); })) {
        auto leftovers = orphanLeftovers();
        for (auto& item : leftovers)
            if (const auto bytes = measuredBytes(sizes, item.path)) item.sizeBytes = *bytes;
        setOrphanLeftovers(std::move(leftovers));
    }

    IDSet remeasuredApps;
    for (auto& [appID, items] : state_.appFootprintItemsByAppID)
        for (auto& item : items)
            if (const auto bytes = measuredBytes(sizes, item.path)) {
                item.bytes = *bytes;
                remeasuredApps.insert(appID);
            }
    if (!remeasuredApps.empty())
        setRemovableBytesByAppID(
            refreshedFootprintTotals(removableBytesByAppID(), state_.appFootprintItemsByAppID, remeasuredApps, {}));
    if (lastScanCompletedAt()) persistLastScanSafeRecoverableBytes();
}

}  // namespace vantorel
