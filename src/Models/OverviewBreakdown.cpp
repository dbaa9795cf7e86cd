#include "Models/OverviewBreakdown.h"

#include <algorithm>
#include <cmath>

#include "Platform/PrivateFolderAliases.h"
#include "Utilities/ByteCount.h"

namespace vantorel {

// ---- Sized items ------------------------------------------------------------

OverviewSizedItem::OverviewSizedItem(std::string_view path, int64_t bytes)
    : path(normalized(path)), bytes(std::max<int64_t>(bytes, 0)) {}

std::string OverviewSizedItem::normalized(std::string_view path) {
    return normalized(path, PrivateFolderAliases::roots());
}

std::string OverviewSizedItem::normalized(std::string_view path, std::span<const std::string_view> privateRoots) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    for (const auto root : privateRoots) {
        if (path == root || (path.starts_with(root) && path.size() > root.size() && path[root.size()] == '/'))
            return "/private" + std::string(path);
    }
    return std::string(path);
}

// ---- Claims -----------------------------------------------------------------

namespace {

constexpr uint64_t hashSeed = 0xcbf29ce484222325ULL;
constexpr uint64_t hashPrime = 0x100000001b3ULL;

// FNV-1a, mixed at the end so the low bits that pick a slot vary too. The
// running state after a folder's last byte gives that folder's hash.
uint32_t finished(uint64_t state) {
    state ^= state >> 33;
    state *= 0xff51afd7ed558ccdULL;
    state ^= state >> 33;
    return static_cast<uint32_t>(state);
}

}  // namespace

std::string_view ClaimedPaths::keyOf(const Slot& slot) const {
    return std::string_view(paths_).substr(slot.offset, slot.length & ~claimedBit);
}

size_t ClaimedPaths::find(uint32_t hash, std::string_view path) const {
    const size_t mask = slots_.size() - 1;
    for (size_t index = hash & mask;; index = (index + 1) & mask) {
        const auto& slot = slots_[index];
        if (slot.length == 0 || (slot.hash == hash && keyOf(slot) == path)) return index;
    }
}

ClaimedPaths::Slot& ClaimedPaths::entry(uint32_t hash, std::string_view path, uint64_t offset) {
    auto& slot = slots_[find(hash, path)];
    if (slot.length == 0) {
        slot = {hash, static_cast<uint32_t>(path.size()), offset, 0};
        ++used_;
    }
    return slot;
}

void ClaimedPaths::grow(size_t capacity) {
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    const size_t mask = capacity - 1;
    for (const auto& slot : old) {
        if (slot.length == 0) continue;
        size_t index = slot.hash & mask;
        while (slots_[index].length != 0) index = (index + 1) & mask;
        slots_[index] = slot;
    }
}

// At most seven slots in ten in use keeps the probe runs short.
void ClaimedPaths::makeRoomFor(size_t added) {
    if ((used_ + added) * 10 <= slots_.size() * 7) return;
    size_t capacity = std::max<size_t>(64, slots_.size());
    while ((used_ + added) * 10 > capacity * 7) capacity *= 2;
    grow(capacity);
}

void ClaimedPaths::reserve(size_t paths) {
    // A path and, on average, a share of a folder above it.
    makeRoomFor(paths + paths / 4);
    paths_.reserve(paths * 48);
}

int64_t ClaimedPaths::claim(const OverviewSizedItem& item) {
    const std::string_view path = item.path;
    if (path.empty() || path.size() >= claimedBit) return 0;
    if (path == "/") {
        if (rootClaimed_) return 0;
        rootClaimed_ = true;
        rootGranted_ = std::max<int64_t>(0, item.bytes - rootBeneath_);
        return rootGranted_;
    }
    // Everything but the root lies inside it.
    if (rootClaimed_) return 0;

    // The folders above the path, outermost first (the root has its own
    // fields), and the path's own hash.
    auto& folders = folders_;
    folders.clear();
    uint64_t state = hashSeed;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '/' && i > 0 && !(i == 1 && path[0] == '/')) folders.push_back({i, finished(state)});
        state = (state ^ static_cast<unsigned char>(path[i])) * hashPrime;
    }
    const uint32_t ownHash = finished(state);

    makeRoomFor(folders.size() + 1);
    for (const auto& folder : folders) {
        const auto& slot = slots_[find(folder.hash, path.substr(0, folder.length))];
        if (slot.length != 0 && isClaimed(slot)) return 0;
    }
    const auto& existing = slots_[find(ownHash, path)];
    if (existing.length != 0 && isClaimed(existing)) return 0;

    const uint64_t offset = paths_.size();
    paths_.append(path);
    auto& own = entry(ownHash, path, offset);
    const int64_t granted = std::max<int64_t>(0, item.bytes - own.value);
    own.value = granted;
    own.length |= claimedBit;
    for (const auto& folder : folders) {
        auto& slot = entry(folder.hash, path.substr(0, folder.length), offset);
        slot.value = ByteCount::sum(slot.value, granted);
    }
    if (path.front() == '/') rootBeneath_ = ByteCount::sum(rootBeneath_, granted);
    return granted;
}

bool ClaimedPaths::operator==(const ClaimedPaths& other) const {
    const auto grants = [](const ClaimedPaths& register_) {
        std::map<std::string_view, int64_t> claimed;
        for (const auto& slot : register_.slots_)
            if (slot.length != 0 && isClaimed(slot)) claimed.emplace(register_.keyOf(slot), slot.value);
        return claimed;
    };
    return rootClaimed_ == other.rootClaimed_ && (!rootClaimed_ || rootGranted_ == other.rootGranted_) &&
           grants(*this) == grants(other);
}

// ---- Breakdown --------------------------------------------------------------

OverviewBreakdown::OverviewBreakdown(int64_t total, int64_t free,
                                     const std::map<OverviewCategory, OverviewCategorySource>& sources)
    : totalBytes(std::max<int64_t>(total, 0)), freeBytes(std::clamp<int64_t>(free, 0, totalBytes)) {
    usedBytes = totalBytes - freeBytes;

    ClaimedPaths claimed;
    size_t offered = 0;
    for (const auto& [category, source] : sources)
        if (source.kind == OverviewCategorySource::Kind::live) offered += source.items.size();
    claimed.reserve(offered);
    for (const auto category : allOverviewCategories) {
        const auto source = sources.find(category);
        if (source == sources.end() || source->second.kind != OverviewCategorySource::Kind::live) continue;
        int64_t granted = 0;
        for (const auto& item : source->second.items) granted = ByteCount::sum(granted, claimed.claim(item));
        categoryBytes[category] = granted;
    }

    int64_t left = std::max<int64_t>(0, usedBytes - sortedBytes());
    for (const auto category : allOverviewCategories) {
        const auto source = sources.find(category);
        if (source == sources.end() || source->second.kind != OverviewCategorySource::Kind::recorded) continue;
        const int64_t granted = std::min(std::max<int64_t>(source->second.recordedBytes, 0), left);
        categoryBytes[category] = granted;
        left -= granted;
    }
}

int64_t OverviewBreakdown::sortedBytes() const {
    int64_t total = 0;
    for (const auto& [category, bytes] : categoryBytes) total = ByteCount::sum(total, bytes);
    return total;
}

int64_t OverviewBreakdown::everythingElseBytes() const {
    return std::max<int64_t>(0, usedBytes - sortedBytes());
}

int64_t OverviewBreakdown::bytes(OverviewCategory category) const {
    const auto found = categoryBytes.find(category);
    return found == categoryBytes.end() ? 0 : found->second;
}

double OverviewBreakdown::share(int64_t bytes) const {
    if (totalBytes <= 0) return 0;
    const double quotient = static_cast<double>(bytes) / static_cast<double>(totalBytes);
    if (std::isnan(quotient) || quotient < 0) return 0;
    return std::min(quotient, 1.0);
}

}  // namespace vantorel
