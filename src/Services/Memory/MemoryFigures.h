#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

// What the memory page reads of the machine, from the kernel's memory table
// ("/proc/meminfo"). Nothing is freed or changed.
struct MemoryFigures {
    struct Snapshot {
        std::uint64_t free = 0;
        // Memory held compressed in RAM; none when the kernel reports no
        // compressed pool.
        std::optional<std::uint64_t> compressed;

        bool operator==(const Snapshot&) const = default;
    };

    std::uint64_t physical = 0;
    // None when the table cannot be read.
    std::optional<Snapshot> snapshot;

    // One figure as the page lists it: its label and byte count.
    struct Figure {
        std::string label;
        std::uint64_t bytes = 0;
        bool operator==(const Figure&) const = default;
    };
    // "Physical memory" always; "Free pages" and "Compressed" when known.
    std::vector<Figure> figures() const;

    // The physical memory falls back on the system's page count when the
    // table cannot be read.
    static MemoryFigures read(const std::filesystem::path& table = "/proc/meminfo");

    bool operator==(const MemoryFigures&) const = default;
};

}  // namespace vantorel
