#include "Services/EverythingElse/TreemapLayout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>

#include "Utilities/ThreadScratch.h"

namespace vantorel::TreemapLayout {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double smallestSide = 3;

// An item to lay out: its weight beside its place in the caller's list, so
// that sorting and laying out run over one compact array.
struct Weighted {
    double weight;
    size_t index;
};

template <typename Emit>
TreemapRect layoutRow(const Weighted* row, const Weighted* end, double area, const TreemapRect& rect, double scale,
                      Emit& emit) {
    double offset = 0;
    if (rect.width < rect.height) {
        const double thickness = area / rect.width;
        for (; row != end; ++row) {
            const double length = thickness > 0 ? row->weight * scale / thickness : 0;
            emit(*row, TreemapRect{rect.x + offset, rect.y, length, thickness});
            offset += length;
        }
        return {rect.x, rect.y + thickness, rect.width, rect.height - thickness};
    }
    const double thickness = area / rect.height;
    for (; row != end; ++row) {
        const double length = thickness > 0 ? row->weight * scale / thickness : 0;
        emit(*row, TreemapRect{rect.x, rect.y + offset, thickness, length});
        offset += length;
    }
    return {rect.x + thickness, rect.y, rect.width - thickness, rect.height};
}

// Worst aspect of a row given its area sum and extreme areas, so that
// trying one more item costs no pass over the row.
double worstOf(double sum, double largest, double smallest, double side) {
    if (side <= 0 || sum <= 0 || smallest <= 0) return infinity;
    const double side2 = side * side;
    return std::max(side2 * largest / (sum * sum), (sum * sum) / (side2 * smallest));
}

// Lays the items out in order, handing each tile to `emit` as it is placed,
// so a caller that keeps few tiles builds no list of all of them. A row is
// always a stretch of the items, so rows need no list of their own.
template <typename Emit>
void squarifyWeighted(const std::vector<Weighted>& positive, const TreemapRect& rect, Emit emit) {
    double total = 0;
    for (const auto& item : positive) total += item.weight;
    if (total <= 0 || rect.width <= 0 || rect.height <= 0) return;
    const double scale = rect.width * rect.height / total;
    const Weighted* rowBegin = positive.data();
    double rowSum = 0, rowLargest = 0, rowSmallest = infinity;
    TreemapRect space = rect;
    for (const Weighted* item = positive.data(); item != positive.data() + positive.size();) {
        const double side = std::min(space.width, space.height);
        const double area = item->weight * scale;
        const bool rowEmpty = item == rowBegin;
        const double current = rowEmpty ? infinity : worstOf(rowSum, rowLargest, rowSmallest, side);
        const double extended = worstOf(rowSum + area, std::max(rowLargest, area), std::min(rowSmallest, area), side);
        if (!rowEmpty && current < extended) {
            space = layoutRow(rowBegin, item, rowSum, space, scale, emit);
            rowBegin = item;
            rowSum = 0, rowLargest = 0, rowSmallest = infinity;
            continue;
        }
        rowSum += area;
        rowLargest = std::max(rowLargest, area);
        rowSmallest = std::min(rowSmallest, area);
        ++item;
    }
    if (rowBegin != positive.data() + positive.size())
        layoutRow(rowBegin, positive.data() + positive.size(), rowSum, space, scale, emit);
}

// The items a plan lays out, and room for sorting them.
struct PlanScratch {
    std::vector<Weighted> items;
    std::vector<Weighted> spare;

    void clear() {
        items.clear();
        spare.clear();
    }
    size_t capacityBytes() const { return (items.capacity() + spare.capacity()) * sizeof(Weighted); }
};

// Heaviest first, equal weights in the order given. The weights are
// positive numbers, whose bits order as the numbers do, so a stable radix
// sort over those bits needs no comparisons, and skips every byte that all
// weights share.
void sortHeaviestFirst(std::vector<Weighted>& items, std::vector<Weighted>& spare) {
    constexpr size_t comparedBelow = 256;
    if (items.size() < comparedBelow) {
        std::stable_sort(items.begin(), items.end(),
                         [](const Weighted& a, const Weighted& b) { return a.weight > b.weight; });
        return;
    }
    const auto key = [](const Weighted& item) { return ~std::bit_cast<uint64_t>(item.weight); };
    std::array<std::array<size_t, 256>, 8> counts{};
    for (const auto& item : items) {
        const uint64_t bits = key(item);
        for (size_t digit = 0; digit < 8; ++digit) ++counts[digit][(bits >> (8 * digit)) & 0xff];
    }
    spare.resize(items.size());
    for (size_t digit = 0; digit < 8; ++digit) {
        auto& count = counts[digit];
        if (count[(key(items.front()) >> (8 * digit)) & 0xff] == items.size()) continue;
        size_t start = 0;
        for (auto& bucket : count) start += std::exchange(bucket, start);
        for (const auto& item : items) spare[count[(key(item) >> (8 * digit)) & 0xff]++] = item;
        items.swap(spare);
    }
}

}  // namespace

double worstAspect(const std::vector<TreemapItem>& row, double side, double scale) {
    if (row.empty() || side <= 0) return infinity;
    double sum = 0, largest = 0, smallest = infinity;
    for (const auto& item : row) {
        const double area = item.weight * scale;
        sum += area;
        largest = std::max(largest, area);
        smallest = std::min(smallest, area);
    }
    return worstOf(sum, largest, smallest, side);
}

std::vector<TreemapTile> squarify(const std::vector<TreemapItem>& items, const TreemapRect& rect) {
    std::vector<Weighted> positive;
    positive.reserve(items.size());
    for (size_t index = 0; index < items.size(); ++index)
        if (items[index].weight > 0) positive.push_back({items[index].weight, index});
    std::vector<TreemapTile> tiles;
    tiles.reserve(positive.size());
    squarifyWeighted(positive, rect, [&](const Weighted& item, const TreemapRect& tile) {
        tiles.push_back({items[item.index].id, tile, item.weight});
    });
    return tiles;
}

TreemapPlan plan(const std::vector<TreemapItem>& items, const TreemapRect& rect, double floorWeight,
                 const std::optional<std::vector<std::string>>& previousOrder) {
    TreemapPlan result;
    ThreadScratch<PlanScratch> scratch;
    auto& large = scratch->items;
    large.reserve(items.size() + 1);
    for (size_t index = 0; index < items.size(); ++index) {
        const double weight = items[index].weight;
        if (!(weight > 0)) continue;
        if (weight >= floorWeight) {
            large.push_back({weight, index});
        } else {
            ++result.smallerCount;
            result.smallerWeight += weight;
        }
    }
    sortHeaviestFirst(large, scratch->spare);
    if (previousOrder) {
        std::unordered_map<std::string_view, size_t> position;
        position.reserve(previousOrder->size());
        for (size_t i = 0; i < previousOrder->size(); ++i) position.emplace((*previousOrder)[i], i);
        std::vector<std::pair<size_t, Weighted>> known;
        std::vector<Weighted> fresh;
        for (const auto& item : large) {
            const auto found = position.find(items[item.index].id);
            if (found != position.end())
                known.emplace_back(found->second, item);
            else
                fresh.push_back(item);
        }
        std::stable_sort(known.begin(), known.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        large.clear();
        for (const auto& [position, item] : known) large.push_back(item);
        large.insert(large.end(), fresh.begin(), fresh.end());
    }
    // The merged tile stands after every item, under an index past them.
    const size_t merged = items.size();
    if (result.smallerWeight > 0) large.push_back({result.smallerWeight, merged});
    const auto idOf = [&](const Weighted& item) -> const std::string& {
        static const std::string smaller = smallerID;
        return item.index == merged ? smaller : items[item.index].id;
    };
    // The sort scattered the items: fetch the ids a few places ahead.
    constexpr size_t ahead = 16;
    result.order.reserve(large.size());
    for (size_t position = 0; position < large.size(); ++position) {
        if (position + ahead < large.size() && large[position + ahead].index != merged)
            __builtin_prefetch(&items[large[position + ahead].index]);
        result.order.push_back(idOf(large[position]));
    }

    squarifyWeighted(large, rect, [&](const Weighted& item, const TreemapRect& tile) {
        if (item.index == merged || (tile.width >= smallestSide && tile.height >= smallestSide))
            result.tiles.push_back({idOf(item), tile, item.weight});
        else
            ++result.hiddenCount;
    });
    return result;
}

}  // namespace vantorel::TreemapLayout
