/*
 * Turns the kernel's memory table into byte counts and lists them with labels for display. Reading
 * parses the text into a map by name, and the physical size and the snapshot are looked up there.
 * A table that cannot be read gives an empty map, so its lookups take the same path as for a
 * missing entry.
 */
#include "Services/Memory/MemoryFigures.h"

#include <charconv>
#include <limits>
#include <map>
#include <sstream>
#include <unistd.h>

#include "Utilities/TextFiles.h"

namespace vantorel {
namespace {

// The table's values in bytes by name; the kernel writes them in kB.
std::map<std::string, std::uint64_t> parse(const std::string& text) {
    std::map<std::string, std::uint64_t> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::istringstream rest(line.substr(colon + 1));
        std::string number;
        std::string unit;
        rest >> number >> unit;
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        // Only a number that fills the whole word counts, so an empty or signed value, one with
        // trailing characters, or one too large for 64 bits leaves its line out.
        if (error != std::errc() || end != number.data() + number.size()) continue;
        const std::uint64_t scale = unit == "kB" ? 1024 : 1;
        const auto largest = std::numeric_limits<std::uint64_t>::max();
        // The product is capped instead of wrapping: 16384 kB becomes 16777216 bytes, while a kB
        // count above largest / 1024 becomes largest. A repeated name keeps its last value.
        values[line.substr(0, colon)] = value > largest / scale ? largest : value * scale;
    }
    return values;
}

std::uint64_t systemPhysicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

}  // namespace

std::vector<MemoryFigures::Figure> MemoryFigures::figures() const {
    std::vector<Figure> list{{"Physical memory", physical}};
    if (snapshot) {
        list.push_back({"Free pages", snapshot->free});
        if (snapshot->compressed) list.push_back({"Compressed", *snapshot->compressed});
    }
    return list;
}

MemoryFigures MemoryFigures::read(const std::filesystem::path& table) {
    MemoryFigures figures;
    const auto text = readFileBytes(table.string());
    const auto values = text ? parse(*text) : std::map<std::string, std::uint64_t>{};
    const auto value = [&](const char* name) -> std::optional<std::uint64_t> {
        const auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
    figures.physical = value("MemTotal").value_or(systemPhysicalMemory());
    // The snapshot hinges on MemFree alone; without a Zswap entry it is still made, with
    // compressed left empty.
    if (const auto free = value("MemFree")) figures.snapshot = Snapshot{*free, value("Zswap")};
    return figures;
}

}  // namespace vantorel
