/*
 * Turns a breakdown into the rectangles of the disk map in two passes. The first divides the map
 * among the groups by their bytes, and the second divides each group's rectangle among its rows,
 * after rows too small to show have been rolled up. While measuring is still going on, space not
 * yet attributed to a group is drawn as system data, so the map is filled from the start and
 * changes as groups finish.
 */
#include "Services/EverythingElse/EverythingElseMapLayout.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vantorel {

namespace {

constexpr double outerInset = 1;
constexpr double tileInset = 1;
constexpr double smallestTile = 2;
constexpr double rollUpArea = 2880;
constexpr int shadeCap = 4;

}  // namespace

// Rounds the edges and derives the size from them, so equal edges land on the same point. With x
// 10.4 and width 5.3 the edges 10.4 and 15.7 become 10 and 16, giving width 6, where rounding the
// width alone would give 5.
TreemapRect EverythingElseMapLayout::onPixelGrid(const TreemapRect& rect) {
    const double minX = std::round(rect.x);
    const double minY = std::round(rect.y);
    const double maxX = std::round(rect.maxX());
    const double maxY = std::round(rect.maxY());
    return {minX, minY, maxX - minX, maxY - minY};
}

EverythingElseMapLayout::EverythingElseMapLayout(const std::optional<EverythingElseBreakdown>& breakdown, MapSize size)
    : EverythingElseMapLayout(breakdown ? &*breakdown : nullptr, size) {}

EverythingElseMapLayout::EverythingElseMapLayout(const EverythingElseBreakdown* breakdown, MapSize size) : size(size) {
    using Group = EverythingElseGroup;
    const TreemapRect bounds = TreemapRect{0, 0, size.width, size.height}.insetBy(outerInset, outerInset);
    if (!breakdown) {
        tiles.push_back({{Group::systemData, EverythingElseItem::System{}, 0}, onPixelGrid(bounds.insetBy(1, 1)), 0});
        return;
    }

    std::vector<std::pair<Group, double>> weights;
    double attributed = 0;
    for (const auto group : EverythingElseGroups::all()) {
        if (group == Group::systemData) continue;
        // A measured group that hasn't finished is left out, and its bytes stay in the remainder
        // below. Counting it early would show a partial size as if it were final.
        if (EverythingElseGroups::isMeasured(group) && !breakdown->isComplete) {
            const auto* entry = (*breakdown)[group];
            if (!entry || !entry->isFinished) continue;
        }
        const double weight = static_cast<double>(breakdown->bytes(group));
        weights.emplace_back(group, weight);
        attributed += weight;
    }
    // With 100 bytes in total and 30 attributed so far, system data gets 70. The lower bound of
    // zero matters when the attributed groups add up to more than the total.
    const double remainder = breakdown->isComplete
                                 ? static_cast<double>(breakdown->systemDataBytes())
                                 : std::max(0.0, static_cast<double>(breakdown->everythingElseBytes) - attributed);
    weights.emplace_back(Group::systemData, remainder);

    std::vector<TreemapItem> groupItems;
    groupItems.reserve(weights.size());
    for (const auto& [group, weight] : weights)
        groupItems.push_back({std::string(EverythingElseGroups::rawValue(group)), std::max(weight, 0.0)});
    const auto groupPlan = TreemapLayout::plan(groupItems, bounds, 0);

    for (const auto& groupTile : groupPlan.tiles) {
        const auto group = EverythingElseGroups::fromRawValue(groupTile.id);
        if (!group) continue;
        const auto& area = groupTile.rect;
        // Written as a negated comparison so that NaN is rejected as well. It also protects the
        // division by the area below.
        if (!(area.width > 0) || !(area.height > 0)) continue;

        std::vector<EverythingElseItem> rows;
        if (auto folded =
                EverythingElseSection::rolledUpFolderItems(*group, *breakdown, rollUpArea, area.width * area.height)) {
            rows = std::move(*folded);
        } else {
            if (breakdown->isComplete || *group != Group::systemData) {
                for (auto& row : EverythingElseSection::items(*group, *breakdown))
                    if (row.bytes > 0) rows.push_back(std::move(row));
            } else {
                rows.push_back({Group::systemData, EverythingElseItem::System{}, static_cast<int64_t>(remainder)});
            }
            // The threshold is the number of bytes that would fill rollUpArea at this group's
            // scale. For 1,000,000 bytes in 300 by 200 points it is 1,000,000 * 2880 / 60,000 =
            // 48,000. It stays zero when there is nothing to divide.
            double threshold = 0;
            if (!rows.empty()) {
                double total = 0;
                for (const auto& row : rows) total += static_cast<double>(row.bytes);
                if (total > 0) threshold = total * rollUpArea / (area.width * area.height);
            }
            rows = EverythingElseSection::rollingUpTinyRows(rows, *group, threshold);
        }
        // A stable sort keeps rows of equal size in their given order, so they don't swap places
        // between renders.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const EverythingElseItem& a, const EverythingElseItem& b) { return a.bytes > b.bytes; });

        std::unordered_map<std::string, size_t> byID;
        std::vector<TreemapItem> rowItems;
        rowItems.reserve(rows.size());
        for (size_t index = 0; index < rows.size(); ++index) {
            auto id = rows[index].id();
            // The identifier is copied here first, because the next line moves it into the index.
            rowItems.push_back({id, std::max(0.0, static_cast<double>(rows[index].bytes))});
            byID.emplace(std::move(id), index);
        }
        const auto placed = TreemapLayout::squarify(rowItems, area);
        for (size_t position = 0; position < placed.size(); ++position) {
            const auto found = byID.find(placed[position].id);
            if (found == byID.end()) continue;
            const auto rect = onPixelGrid(placed[position].rect.insetBy(tileInset, tileInset));
            // Slivers are dropped after rounding, but they still use up a position, so the shades
            // of the remaining tiles don't shift. Position 6 gets shade 4.
            if (rect.width >= smallestTile && rect.height >= smallestTile)
                tiles.push_back({rows[found->second], rect, std::min(static_cast<int>(position), shadeCap)});
        }
    }
}

}  // namespace vantorel
