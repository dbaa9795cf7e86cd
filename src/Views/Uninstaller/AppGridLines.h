#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// How the uninstaller's grid breaks its entries into lines of tiles, and
// where the tray of the one open suite goes: under the line holding the
// suite, its members in lines of their own. Plain functions.
namespace vantorel::Uninstaller {

struct AppGridLine {
    enum class Kind { tiles, tray };
    Kind kind = Kind::tiles;
    // Its cells, in a run of `count` indices from `first`: of entries for
    // a line of tiles, of members for a tray line.
    std::size_t first = 0;
    std::size_t count = 0;
    // Cells left empty at the line's end, so every tile keeps its width.
    std::size_t emptyCells = 0;
    bool operator==(const AppGridLine&) const = default;
};

// `openEntry` is the index of the open suite's entry, with `openMemberCount`
// members; a tray shows only for an entry that is there.
std::vector<AppGridLine> appGridLines(std::size_t entryCount, std::optional<std::size_t> openEntry,
                                      std::size_t openMemberCount, std::size_t columns = 4);

// The grid's open suite after a press on `groupID`: the same one closes,
// another one takes its place, so at most one is open.
std::optional<std::string> toggledOpenGridGroup(const std::optional<std::string>& open, const std::string& groupID);

}  // namespace vantorel::Uninstaller
