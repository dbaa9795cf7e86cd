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

bool ClaimedPaths::isCovered(const std::string& path) const {
    if (set_.contains(path)) return true;
    std::string_view remaining = path;
    // Each ancestor in turn, the root last: /a/b/c tests /a/b, /a, then "/".
    while (true) {
        const auto slash = remaining.rfind('/');
        if (slash == std::string_view::npos || slash == 0) break;
        remaining = remaining.substr(0, slash);
        if (set_.contains(remaining)) return true;
    }
    return remaining != "/" && set_.contains(std::string_view("/"));
}

int64_t ClaimedPaths::bytesClaimed(const std::string& under) const {
    const std::string prefix = under == "/" ? "/" : under + "/";
    int64_t total = 0;
    for (auto it = contribution_.lower_bound(prefix); it != contribution_.end() && it->first.starts_with(prefix); ++it)
        total = ByteCount::sum(total, it->second);
    return total;
}

int64_t ClaimedPaths::claim(const OverviewSizedItem& item) {
    if (item.path.empty() || isCovered(item.path)) return 0;
    const int64_t beneath = bytesClaimed(item.path);
    const int64_t granted = std::max<int64_t>(0, item.bytes - beneath);
    set_.insert(item.path);
    contribution_.emplace(item.path, granted);
    return granted;
}

// ---- Breakdown --------------------------------------------------------------

OverviewBreakdown::OverviewBreakdown(int64_t total, int64_t free,
                                     const std::map<OverviewCategory, OverviewCategorySource>& sources)
    : totalBytes(std::max<int64_t>(total, 0)), freeBytes(std::clamp<int64_t>(free, 0, totalBytes)) {
    usedBytes = totalBytes - freeBytes;

    ClaimedPaths claimed;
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
