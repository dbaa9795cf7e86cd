#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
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

    // The bytes of a gain; none for the other two.
    std::optional<std::int64_t> claimableBytes() const {
        return kind == Kind::gained ? std::optional<std::int64_t>(bytes) : std::nullopt;
    }

    bool operator==(const SettledGain&) const = default;
};

// Below this a change of free space cannot be told from the volume's own
// coming and going (caches, swap, snapshots); two readings this close agree.
inline constexpr std::int64_t noiseFloor = 67'108'864;  // 64 MiB

using Seconds = std::chrono::duration<double>;
// Waits the interval on the calling thread.
using Sleep = std::function<void(Seconds)>;
// The available bytes of the volume now; none when it cannot be read.
using AvailableBytes = std::function<std::optional<std::int64_t>()>;

// The settled growth of available space since `since` (none gives unknown
// without reading): up to `attempts` readings, `interval` apart; two
// consecutive gains less than the noise floor apart have settled, and count
// as gained only from the noise floor up. The first reading never settles.
SettledGain settle(std::optional<std::int64_t> since, int attempts, Seconds interval, const AvailableBytes& read,
                   const Sleep& sleep);
// The bytes of a settled gain of at least the noise floor, else none.
std::optional<std::int64_t> settledGain(std::optional<std::int64_t> since, int attempts, Seconds interval,
                                        const AvailableBytes& read, const Sleep& sleep);

}  // namespace VolumeCapacityReader
}  // namespace vantorel
