#include "Services/EverythingElse/TreemapLayout.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace vantorel::TreemapLayout {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double smallestSide = 3;

template <typename Emit>
TreemapRect layoutRow(const std::vector<const TreemapItem*>& row, const TreemapRect& rect, double scale, Emit& emit) {
    double area = 0;
    for (const auto* item : row) area += item->weight * scale;
    double offset = 0;
    if (rect.width < rect.height) {
        const double thickness = area / rect.width;
        for (const auto* item : row) {
            const double length = thickness > 0 ? item->weight * scale / thickness : 0;
            emit(*item, TreemapRect{rect.x + offset, rect.y, length, thickness});
            offset += length;
        }
        return {rect.x, rect.y + thickness, rect.width, rect.height - thickness};
    }
    const double thickness = area / rect.height;
    for (const auto* item : row) {
        const double length = thickness > 0 ? item->weight * scale / thickness : 0;
        emit(*item, TreemapRect{rect.x, rect.y + offset, thickness, length});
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
// so a caller that keeps few tiles builds no list of all of them.
template <typename Emit>
void squarifyPointers(const std::vector<const TreemapItem*>& positive, const TreemapRect& rect, Emit emit) {
    double total = 0;
    for (const auto* item : positive) total += item->weight;
    if (total <= 0 || rect.width <= 0 || rect.height <= 0) return;
    const double scale = rect.width * rect.height / total;
    std::vector<const TreemapItem*> row;
    double rowSum = 0, rowLargest = 0, rowSmallest = infinity;
    TreemapRect space = rect;
    size_t index = 0;
    while (index < positive.size()) {
        const auto* item = positive[index];
        const double side = std::min(space.width, space.height);
        const double area = item->weight * scale;
        const double current = row.empty() ? infinity : worstOf(rowSum, rowLargest, rowSmallest, side);
        const double extended = worstOf(rowSum + area, std::max(rowLargest, area), std::min(rowSmallest, area), side);
        if (!row.empty() && current < extended) {
            space = layoutRow(row, space, scale, emit);
            row.clear();
            rowSum = 0, rowLargest = 0, rowSmallest = infinity;
            continue;
        }
        row.push_back(item);
        rowSum += area;
        rowLargest = std::max(rowLargest, area);
        rowSmallest = std::min(rowSmallest, area);
        ++index;
    }
    if (!row.empty()) layoutRow(row, space, scale, emit);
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
    std::vector<const TreemapItem*> positive;
    positive.reserve(items.size());
    for (const auto& item : items)
        if (item.weight > 0) positive.push_back(&item);
    std::vector<TreemapTile> tiles;
    tiles.reserve(positive.size());
    squarifyPointers(positive, rect, [&](const TreemapItem& item, const TreemapRect& tile) {
        tiles.push_back({item.id, tile, item.weight});
    });
    return tiles;
}

TreemapPlan plan(const std::vector<TreemapItem>& items, const TreemapRect& rect, double floorWeight,
                 const std::optional<std::vector<std::string>>& previousOrder) {
    TreemapPlan result;
    std::vector<const TreemapItem*> large;
    large.reserve(items.size());
    for (const auto& item : items) {
        if (!(item.weight > 0)) continue;
        if (item.weight >= floorWeight) {
            large.push_back(&item);
        } else {
            ++result.smallerCount;
            result.smallerWeight += item.weight;
        }
    }
    std::stable_sort(large.begin(), large.end(),
                     [](const TreemapItem* a, const TreemapItem* b) { return a->weight > b->weight; });
    if (previousOrder) {
        std::unordered_map<std::string_view, size_t> position;
        position.reserve(previousOrder->size());
        for (size_t i = 0; i < previousOrder->size(); ++i) position.emplace((*previousOrder)[i], i);
        std::vector<std::pair<size_t, const TreemapItem*>> known;
        std::vector<const TreemapItem*> fresh;
        for (const auto* item : large) {
            const auto found = position.find(item->id);
            if (found != position.end())
                known.emplace_back(found->second, item);
            else
                fresh.push_back(item);
        }
        std::stable_sort(known.begin(), known.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        large.clear();
        for (const auto& [index, item] : known) large.push_back(item);
        large.insert(large.end(), fresh.begin(), fresh.end());
    }
    TreemapItem merged{smallerID, result.smallerWeight};
    if (result.smallerWeight > 0) large.push_back(&merged);
    result.order.reserve(large.size());
    for (const auto* item : large) result.order.push_back(item->id);

    squarifyPointers(large, rect, [&](const TreemapItem& item, const TreemapRect& tile) {
        if (&item == &merged || (tile.width >= smallestSide && tile.height >= smallestSide))
            result.tiles.push_back({item.id, tile, item.weight});
        else
            ++result.hiddenCount;
    });
    return result;
}

}  // namespace vantorel::TreemapLayout
