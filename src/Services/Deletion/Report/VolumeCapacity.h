#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vantorel {

// Total and available bytes of one volume.
struct VolumeCapacity {
    std::int64_t totalBytes = 0;
    std::int64_t availableBytes = 0;

    bool operator==(const VolumeCapacity&) const = default;
};

namespace VolumeCapacityReader {

// The capacity of the volume holding `url`: its size and the space an
// unprivileged user may still fill. None when the volume cannot be asked.
std::optional<VolumeCapacity> read(const std::filesystem::path& url);

// The settled change of free space after a removal: a gain, a change too
// small to tell from the volume's own noise, or not known.
struct SettledGain {
    enum class Kind { gained, belowNoiseFloor, unknown };

    Kind kind = Kind::unknown;
    std::int64_t bytes = 0;  // for `gained`

    static constexpr SettledGain gained(std::int64_t bytes) { return {Kind::gained, bytes}; }
    static constexpr SettledGain belowNoiseFloor() { return {Kind::belowNoiseFloor, 0}; }
    static constexpr SettledGain unknown() { return {Kind::unknown, 0}; }

    bool operator==(const SettledGain&) const = default;
};

}  // namespace VolumeCapacityReader
}  // namespace vantorel
