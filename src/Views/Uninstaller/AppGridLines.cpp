/*
 * Splits entries into lines of a fixed number of columns and slips the open entry's members in
 * right after the line that holds it. Works on counts and indices alone; the same splitting serves
 * tiles and tray.
 */
#include "AppGridLines.h"

#include <algorithm>

namespace vantorel::Uninstaller {

namespace {

void appGridAddLines(std::vector<AppGridLine>& lines, AppGridLine::Kind kind, std::size_t first, std::size_t end,
                     std::size_t columns) {
    for (std::size_t start = first; start < end; start += columns) {
        // With 6 cells in 4 columns, the first line starts at 0 with 4 cells, the second at 4 with
        // 2 cells and 2 left empty.
        const auto count = std::min(end, start + columns) - start;
        lines.push_back({kind, start, count, columns - count});
    }
}

}  // namespace

std::vector<AppGridLine> appGridLines(std::size_t entryCount, std::optional<std::size_t> openEntry,
                                      std::size_t openMemberCount, std::size_t columns) {
    std::vector<AppGridLine> lines;
    // Zero columns would divide by zero below and never advance the loops.
    if (columns == 0) return lines;
    lines.reserve((entryCount + columns - 1) / columns + (openEntry ? (openMemberCount + columns - 1) / columns : 0));
    for (std::size_t start = 0; start < entryCount; start += columns) {
        const std::size_t end = std::min(entryCount, start + columns);
        appGridAddLines(lines, AppGridLine::Kind::tiles, start, end, columns);
        if (openEntry && *openEntry >= start && *openEntry < end)
            appGridAddLines(lines, AppGridLine::Kind::tray, 0, openMemberCount, columns);
    }
    return lines;
}

std::optional<std::string> toggledOpenGridGroup(const std::optional<std::string>& open, const std::string& groupID) {
    // An empty optional equals no string, so with nothing open the pressed group opens.
    if (open == groupID) return std::nullopt;
    return groupID;
}

}  // namespace vantorel::Uninstaller
