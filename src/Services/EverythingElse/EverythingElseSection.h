#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Services/EverythingElse/EverythingElseBreakdown.h"

namespace vantorel {

// One tile or row of a group: a listed folder, the roll-up of smaller
// folders, a placeholder for a group the access cannot read, or a single
// figure without folders.
struct EverythingElseItem {
    struct Folder {
        EverythingElseFolder folder;
        bool operator==(const Folder&) const = default;
    };
    struct Smaller {
        int count = 0;
        std::vector<EverythingElseFolder> biggest;  // at most eight, largest first
        bool operator==(const Smaller&) const = default;
    };
    struct Locked {
        bool operator==(const Locked&) const = default;
    };
    struct System {
        bool operator==(const System&) const = default;
    };
    using Kind = std::variant<Folder, Smaller, Locked, System>;

    EverythingElseGroup group = EverythingElseGroup::otherApps;
    Kind kind;
    int64_t bytes = 0;

    // The folder's path, else "smaller.", "locked." or "system." and the
    // group's raw value: unique within a map.
    std::string id() const;
    bool isLocked() const { return std::holds_alternative<Locked>(kind); }

    bool operator==(const EverythingElseItem&) const = default;
};

namespace EverythingElseSection {

// Whether the group shows only the placeholder of what its access cannot
// read (the one locked item of `items`).
bool showsLocked(EverythingElseGroup group, const EverythingElseBreakdown& breakdown);

// The group's items in display order.
std::vector<EverythingElseItem> items(EverythingElseGroup group, const EverythingElseBreakdown& breakdown);

// Folds the folders below `threshold` bytes (all but the largest item) and
// any existing roll-up into one roll-up at the end; the rest sorted largest
// first.
std::vector<EverythingElseItem> rollingUpTinyRows(const std::vector<EverythingElseItem>& items,
                                                  EverythingElseGroup group, double threshold);

// What rollingUpTinyRows gives for the group's items that hold bytes, with
// the threshold `total * share / area` of their total, for a folder group
// whose folders are largest first: the folded folders are never copied, so
// a group of many thousands costs what its tiles cost. nullopt for any
// other group, where the general road is as cheap.
std::optional<std::vector<EverythingElseItem>> rolledUpFolderItems(EverythingElseGroup group,
                                                                   const EverythingElseBreakdown& breakdown,
                                                                   double share, double area);

}  // namespace EverythingElseSection

}  // namespace vantorel
