#include "Services/Store/KestroStore.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "Platform/PlatformRoots.h"
#include "Platform/UserDefaults.h"
#include "Services/Safety/ProtectedLocations.h"

// Whether the application holds Full Disk Access, and what the store drops
// when a grant is taken back.
namespace vantorel {

void KestroStore::didAssign(hasFullDiskAccessProperty, const bool& previous) {
    // Readability answers never outlive a change of the flag.
    state_.readableWithoutFullDiskAccess.clear();
    if (previous && !hasFullDiskAccess()) dropRowsLockedByRevokedAccess();
    recordFullDiskAccess();
}

void KestroStore::refreshPermission() {
    applyFullDiskAccess(scanSources_.fullDiskAccess());
}

void KestroStore::applyFullDiskAccess(bool granted) {
    if (granted == hasFullDiskAccess()) return;
    setHasFullDiskAccess(granted);
}

QCoro::Task<bool> KestroStore::probeFullDiskAccess() const {
    // A few file opens and folder listings: off the main thread so a screen
    // that polls stays responsive.
    co_return co_await QtConcurrent::run(liveFullDiskAccessProbe_);
}

ScanAccess KestroStore::currentScanAccess() {
    refreshPermission();
    return hasFullDiskAccess() ? ScanAccess::full : ScanAccess::limited;
}

bool KestroStore::isReadableWithoutFullDiskAccess(const std::filesystem::path& url) {
    const auto key = url.string();
    auto& cache = state_.readableWithoutFullDiskAccess;
    if (auto found = cache.find(key); found != cache.end()) return found->second;
    const bool readable = ProtectedLocations::readablePath(key, PlatformRoots::current().home).has_value();
    cache.emplace(key, readable);
    return readable;
}

void KestroStore::dropRowsLockedByRevokedAccess() {
    removeScanRows([this](const std::filesystem::path& url) { return !isReadableWithoutFullDiskAccess(url); });

    std::set<std::string> remainingCaches;
    for (const auto& item : cacheItems()) remainingCaches.insert(item.id());
    std::set<std::string> cacheIDs;
    for (const auto& id : scanSelection_->cacheIDs())
        if (remainingCaches.contains(id)) cacheIDs.insert(id);
    scanSelection_->setCacheIDs(std::move(cacheIDs));

    std::set<std::string> remainingArtifacts;
    for (const auto& group : projectGroups())
        for (const auto& artifact : group.artifacts) remainingArtifacts.insert(artifact.id());
    std::set<std::string> artifactIDs;
    for (const auto& id : scanSelection_->artifactIDs())
        if (remainingArtifacts.contains(id)) artifactIDs.insert(id);
    scanSelection_->setArtifactIDs(std::move(artifactIDs));
}

void KestroStore::recordFullDiskAccess() {
    // A grant counts only against a recorded refusal: a first launch that
    // already has access has nothing to announce.
    const auto lastKnown = defaults_->boolValue(lastKnownFullDiskAccessKey);
    if (!hasFullDiskAccess())
        hasPendingFullDiskAccessGrant_ = false;
    else if (lastKnown.has_value() && !*lastKnown)
        hasPendingFullDiskAccessGrant_ = true;
    defaults_->set(lastKnownFullDiskAccessKey, hasFullDiskAccess());
}

}  // namespace vantorel
