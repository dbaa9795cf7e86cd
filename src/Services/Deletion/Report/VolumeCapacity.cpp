/*
 * Reads a volume's size through statvfs and decides when a change of free space has settled.
 * Reading and waiting are passed in as functions, so the settling loop itself touches neither disk
 * nor clock.
 */
#include "Services/Deletion/Report/VolumeCapacity.h"

#include <cstdlib>
#include <sys/statvfs.h>

namespace vantorel::VolumeCapacityReader {

std::optional<VolumeCapacity> read(const std::filesystem::path& url) {
    struct statvfs info {};
    if (::statvfs(url.c_str(), &info) != 0 || info.f_frsize == 0) return std::nullopt;
    // statvfs counts blocks in units of f_frsize, so both counts are scaled by it.
    const auto unit = static_cast<std::int64_t>(info.f_frsize);
    return VolumeCapacity{static_cast<std::int64_t>(info.f_blocks) * unit,
                          static_cast<std::int64_t>(info.f_bavail) * unit};
}

SettledGain settle(std::optional<std::int64_t> since, int attempts, Seconds interval, const AvailableBytes& read,
                   const Sleep& sleep) {
    if (!since) return SettledGain::unknown();
    std::optional<std::int64_t> previousGain;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) sleep(interval);
        const auto reading = read();
        if (!reading) return SettledGain::unknown();
        const std::int64_t gain = *reading - *since;
        // With `since` at 1000 MiB, readings of 1500 and 1530 MiB give gains 30 MiB apart, so 530
        // MiB is gained. Readings of 1010 and 1020 MiB settle below the floor, as does a steady
        // loss.
        if (previousGain && std::llabs(gain - *previousGain) < noiseFloor)
            return gain < noiseFloor ? SettledGain::belowNoiseFloor() : SettledGain::gained(gain);
        previousGain = gain;
    }
    return SettledGain::unknown();
}

std::optional<std::int64_t> settledGain(std::optional<std::int64_t> since, int attempts, Seconds interval,
                                        const AvailableBytes& read, const Sleep& sleep) {
    return settle(since, attempts, interval, read, sleep).claimableBytes();
}

}  // namespace vantorel::VolumeCapacityReader
