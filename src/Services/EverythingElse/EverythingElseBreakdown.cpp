#include "Services/EverythingElse/EverythingElseBreakdown.h"

#include <algorithm>
#include <cctype>

#include "Services/EverythingElse/EverythingElseRootPlan.h"
#include "Utilities/ByteCount.h"

namespace vantorel {

void EverythingElseFolder::sortLargestFirst(std::vector<EverythingElseFolder>& folders) {
    std::stable_sort(folders.begin(), folders.end(),
                     [](const EverythingElseFolder& a, const EverythingElseFolder& b) { return a.bytes > b.bytes; });
}

std::string EverythingElseFolder::name() const {
    const std::filesystem::path location(path);
    if (EverythingElseRootPlan::isMediaLibraryExtension(location.extension().string())) return location.stem().string();
    return location.filename().string();
}

std::string EverythingElseFolder::displayName() const {
    auto shown = name();
    const auto dot = shown.find('.');
    if (dot != 10 || dot + 1 >= shown.size()) return shown;
    for (size_t i = 0; i < dot; ++i) {
        const char c = shown[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return shown;
    }
    return shown.substr(dot + 1);
}

EverythingElseGroupBreakdown EverythingElseGroupBreakdown::capped(int64_t limit) const {
    auto copy = *this;
    copy.bytes = std::min(bytes, std::max<int64_t>(limit, 0));
    return copy;
}

EverythingElseBreakdown::EverythingElseBreakdown(const EverythingElseMeasurement& measurement,
                                                 const std::vector<OverviewSizedItem>& claimedFirst,
                                                 int64_t everythingElseBytes, std::optional<int64_t> trash,
                                                 bool includesRecordedFigures, int64_t floorBytes) {
    ClaimedPaths claims;
    for (const auto& item : claimedFirst) claims.claim(item);

    for (const auto group : EverythingElseGroups::measured()) {
        EverythingElseGroupBreakdown entry;
        entry.group = group;
        const auto place = [&](EverythingElseFolder folder) {
            entry.bytes = ByteCount::sum(entry.bytes, folder.bytes);
            if (folder.bytes < floorBytes) {
                ++entry.smallerFolderCount;
                entry.smallerBytes = ByteCount::sum(entry.smallerBytes, folder.bytes);
                entry.smallerFolders.push_back(std::move(folder));
            } else {
                entry.folders.push_back(std::move(folder));
            }
        };
        for (const auto& measured : measurement.measuredRoots) {
            if (measured.root.group != group) continue;
            std::vector<const OverviewSizedItem*> items;
            items.reserve(measured.folders.size());
            for (const auto& item : measured.folders) items.push_back(&item);
            std::stable_sort(items.begin(), items.end(), [](const OverviewSizedItem* a, const OverviewSizedItem* b) {
                return a->bytes > b->bytes;
            });
            // A claim grants the item its bytes less what was claimed beneath
            // it, nothing when it is covered: exactly the folder's net share.
            for (const auto* item : items) {
                const int64_t net = claims.claim(*item);
                if (net < 1) continue;
                place({item->path, net, item->bytes, group});
            }
            const int64_t total = measured.totalBytes();
            if (measured.root.kind == EverythingElseMeasureRoot::Kind::whole) {
                const auto path = measured.root.path();
                const int64_t granted = claims.claim(OverviewSizedItem(path, total));
                if (granted >= 1) place({path, granted, total, group});
            } else if (measured.looseFileBytes >= 1) {
                const int64_t granted = claims.claim(OverviewSizedItem(measured.root.path(), total));
                entry.bytes = ByteCount::sum(entry.bytes, granted);
                entry.smallerBytes = ByteCount::sum(entry.smallerBytes, granted);
            }
        }
        EverythingElseFolder::sortLargestFirst(entry.folders);
        EverythingElseFolder::sortLargestFirst(entry.smallerFolders);
        if (entry.smallerFolders.size() > 8) entry.smallerFolders.resize(8);
        entry.isLocked = measurement.isLocked(group);
        entry.isFinished = measurement.hasFinished(group);
        groups.emplace(group, std::move(entry));
    }

    int64_t remaining = std::max<int64_t>(everythingElseBytes, 0);
    bool approximate = false;
    for (const auto group : EverythingElseGroups::measured()) {
        auto& entry = groups[group];
        if (remaining < entry.bytes) {
            entry = entry.capped(remaining);
            approximate = true;
        }
        remaining -= entry.bytes;
    }
    if (measurement.macOSBytes) {
        const int64_t value = *measurement.macOSBytes;
        macOSBytes = std::min(remaining, std::max<int64_t>(value, 0));
        if (remaining < value) approximate = true;
        remaining -= *macOSBytes;
    }
    if (trash) {
        trashBytes = std::min(remaining, std::max<int64_t>(*trash, 0));
        if (remaining < *trash) approximate = true;
    }
    this->everythingElseBytes = std::max<int64_t>(everythingElseBytes, 0);
    isComplete = measurement.isComplete;
    completedAt = measurement.completedAt;
    isApproximate = approximate || includesRecordedFigures;
}

const EverythingElseGroupBreakdown* EverythingElseBreakdown::operator[](EverythingElseGroup group) const {
    const auto found = groups.find(group);
    return found == groups.end() ? nullptr : &found->second;
}

int64_t EverythingElseBreakdown::measuredBytes() const {
    int64_t total = 0;
    for (const auto& [group, entry] : groups) total = ByteCount::sum(total, entry.bytes);
    return total;
}

int64_t EverythingElseBreakdown::systemDataBytes() const {
    return std::max<int64_t>(everythingElseBytes - measuredBytes() - macOSBytes.value_or(0) - trashBytes.value_or(0),
                             0);
}

int64_t EverythingElseBreakdown::bytes(EverythingElseGroup group) const {
    switch (group) {
    case EverythingElseGroup::trash:
        return trashBytes.value_or(0);
    case EverythingElseGroup::macOS:
        return macOSBytes.value_or(0);
    case EverythingElseGroup::systemData:
        return systemDataBytes();
    default: {
        const auto* entry = (*this)[group];
        return entry ? entry->bytes : 0;
    }
    }
}

int64_t EverythingElseBreakdown::bytes(EverythingElseBucket bucket) const {
    int64_t total = 0;
    for (const auto group : EverythingElseGroups::groups(bucket)) total = ByteCount::sum(total, bytes(group));
    return total;
}

}  // namespace vantorel
