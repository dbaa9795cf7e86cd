#include "Services/EverythingElse/EverythingElseSection.h"

#include <algorithm>

#include "Utilities/ByteCount.h"

namespace vantorel {

std::string EverythingElseItem::id() const {
    const auto raw = std::string(EverythingElseGroups::rawValue(group));
    return std::visit(
        [&](const auto& payload) -> std::string {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, Folder>)
                return payload.folder.path;
            else if constexpr (std::is_same_v<T, Smaller>)
                return "smaller." + raw;
            else if constexpr (std::is_same_v<T, Locked>)
                return "locked." + raw;
            else
                return "system." + raw;
        },
        kind);
}

namespace EverythingElseSection {

namespace {

using Item = EverythingElseItem;

Item systemItem(EverythingElseGroup group, int64_t bytes) {
    return {group, Item::System{}, bytes};
}

}  // namespace

std::vector<Item> items(EverythingElseGroup group, const EverythingElseBreakdown& breakdown) {
    switch (group) {
    case EverythingElseGroup::trash:
        if (!breakdown.trashBytes) return {{group, Item::Locked{}, 0}};
        if (*breakdown.trashBytes <= 0) return {};
        return {systemItem(group, *breakdown.trashBytes)};
    case EverythingElseGroup::macOS:
        if (!breakdown.macOSBytes || *breakdown.macOSBytes <= 0) return {};
        return {systemItem(group, *breakdown.macOSBytes)};
    case EverythingElseGroup::systemData: {
        const auto bytes = breakdown.systemDataBytes();
        if (bytes <= 0) return {};
        return {systemItem(group, bytes)};
    }
    default:
        break;
    }
    const auto* entry = breakdown[group];
    if (!entry) return {};
    if (entry->isLocked && entry->bytes == 0) return {{group, Item::Locked{}, 0}};
    std::vector<Item> result;
    result.reserve(entry->folders.size() + 1);
    for (const auto& folder : entry->folders) result.push_back({group, Item::Folder{folder}, folder.bytes});
    if (entry->smallerFolderCount > 0 || entry->smallerBytes > 0)
        result.push_back({group, Item::Smaller{entry->smallerFolderCount, entry->smallerFolders}, entry->smallerBytes});
    return result;
}

std::vector<Item> rollingUpTinyRows(const std::vector<Item>& items, EverythingElseGroup group, double threshold) {
    if (items.size() < 2) return items;
    auto sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Item& a, const Item& b) { return a.bytes > b.bytes; });
    std::vector<Item> kept;
    int count = 0;
    int64_t bytes = 0;
    std::vector<EverythingElseFolder> folders;
    for (size_t index = 0; index < sorted.size(); ++index) {
        auto& item = sorted[index];
        if (const auto* folder = std::get_if<Item::Folder>(&item.kind);
            folder && index > 0 && threshold > static_cast<double>(item.bytes)) {
            ++count;
            bytes = ByteCount::sum(bytes, item.bytes);
            folders.push_back(folder->folder);
        } else if (const auto* smaller = std::get_if<Item::Smaller>(&item.kind)) {
            count += smaller->count;
            bytes = ByteCount::sum(bytes, item.bytes);
            folders.insert(folders.end(), smaller->biggest.begin(), smaller->biggest.end());
        } else {
            kept.push_back(std::move(item));
        }
    }
    if (bytes > 0) {
        EverythingElseFolder::sortLargestFirst(folders);
        if (folders.size() > 8) folders.resize(8);
        kept.push_back({group, Item::Smaller{count, std::move(folders)}, bytes});
    }
    return kept;
}

}  // namespace EverythingElseSection

}  // namespace vantorel
