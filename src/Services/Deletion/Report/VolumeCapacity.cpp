#include "Services/Deletion/Report/VolumeCapacity.h"

#include <sys/statvfs.h>

namespace vantorel::VolumeCapacityReader {

std::optional<VolumeCapacity> read(const std::filesystem::path& url) {
    struct statvfs info {};
    if (::statvfs(url.c_str(), &info) != 0 || info.f_frsize == 0) return std::nullopt;
    const auto unit = static_cast<std::int64_t>(info.f_frsize);
    return VolumeCapacity{static_cast<std::int64_t>(info.f_blocks) * unit,
                          static_cast<std::int64_t>(info.f_bavail) * unit};
}

}  // namespace vantorel::VolumeCapacityReader
