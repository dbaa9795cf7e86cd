#include "Platform/UnderlyingFile.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "Platform/Volumes.h"

namespace vantorel {
namespace {

// An overlay of overlays is resolved layer by layer; deeper stacks are not
// followed further.
constexpr int deepestOverlayStack = 8;

std::uint64_t deviceNumber(const std::string& majorMinor) {
    unsigned int major = 0, minor = 0;
    if (std::sscanf(majorMinor.c_str(), "%u:%u", &major, &minor) != 2) return 0;
    return makedev(major, minor);
}

// The path with every link and "." or ".." resolved; empty when it cannot be.
std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// What follows `point` in `path`, from its "/"; none when `path` is not
// inside it.
std::optional<std::string> below(const std::string& path, const std::string& point) {
    if (point == "/") return path;
    if (path.size() <= point.size() || path.compare(0, point.size(), point) != 0 || path[point.size()] != '/')
        return std::nullopt;
    return path.substr(point.size());
}

std::string joined(const std::string& folder, const std::string& rest) {
    if (folder.empty() || folder == "/") return rest;
    return folder + rest;
}

// A whiteout: the upper layer's mark that a lower file was removed.
bool isWhiteout(const struct stat& status) {
    return S_ISCHR(status.st_mode) && status.st_rdev == makedev(0, 0);
}

}  // namespace

UnderlyingFile::UnderlyingFile() : UnderlyingFile("/proc/self/mountinfo") {}

UnderlyingFile::UnderlyingFile(const std::filesystem::path& mountTable) {
    const auto mounts = Volumes::readTable(mountTable);
    if (!mounts) return;
    for (const auto& mount : *mounts) {
        mountDevices_.insert(deviceNumber(mount.device));
        if (mount.type != "overlay") continue;
        Overlay overlay{deviceNumber(mount.device), mount.point, mount.root, {}};
        for (const auto& upper : mount.superOptionValues("upperdir")) overlay.layers.push_back(upper);
        for (const auto& lower : mount.superOptionValues("lowerdir")) {
            // "lowerdir=/a:/b" lists the lower layers, the topmost first.
            std::size_t start = 0;
            while (start <= lower.size()) {
                const auto end = std::min(lower.find(':', start), lower.size());
                if (end > start) overlay.layers.push_back(lower.substr(start, end - start));
                start = end + 1;
            }
        }
        for (const auto& lower : mount.superOptionValues("lowerdir+")) overlay.layers.push_back(lower);
        if (overlay.device != 0 && !overlay.layers.empty()) overlays_.push_back(std::move(overlay));
    }
}

UnderlyingFile::Id UnderlyingFile::of(const std::string& path, const struct stat& status) const {
    Id id{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    std::string current = path;
    for (int depth = 0; depth < deepestOverlayStack; ++depth) {
        const Overlay* holding = nullptr;
        std::string inside;
        std::string resolved;
        const bool listedDevice = mountDevices_.contains(id.device);
        for (const auto& overlay : overlays_) {
            // An overlay's own device, or one no mount lists (the number an
            // overlay over several file systems gives a layer's files):
            // found by where the path lies.
            if (overlay.device != id.device && listedDevice) continue;
            if (resolved.empty()) resolved = realPath(current);
            const auto rest = below(resolved, overlay.point);
            if (!rest || (holding && overlay.point.size() < holding->point.size())) continue;
            holding = &overlay;
            inside = joined(overlay.root, *rest);
        }
        if (!holding) return id;
        bool found = false;
        for (const auto& layer : holding->layers) {
            const std::string candidate = joined(layer, inside);
            struct stat layerStatus {};
            if (::lstat(candidate.c_str(), &layerStatus) != 0) continue;
            if (isWhiteout(layerStatus)) return id;
            current = candidate;
            id = {static_cast<std::uint64_t>(layerStatus.st_dev), static_cast<std::uint64_t>(layerStatus.st_ino)};
            found = true;
            break;
        }
        if (!found) return id;
    }
    return id;
}

}  // namespace vantorel
