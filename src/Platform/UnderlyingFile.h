#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

// Which file a path reaches, whatever mount it is seen through. A bind mount
// shows a file with its own device and inode, but an overlay gives the file
// of a layer its own device number: the same bytes, on the same disk, look
// like a second file. An overlay whose layers lie on more than one file
// system (one stacked on another overlay, or with its upper layer on
// another file system) gives its files yet other device numbers, one per
// layer, that no mount lists. Reads the mount table once, when made; the
// answers then cost a table look-up for files outside overlays.
namespace vantorel {

class UnderlyingFile {
public:
    struct Id {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;

        auto operator<=>(const Id&) const = default;
    };

    // From this process's mount table.
    UnderlyingFile();
    // From a mount table in the kernel's format (tests).
    explicit UnderlyingFile(const std::filesystem::path& mountTable);

    // The file `path` (as `status`, read through links, describes it) stands
    // for: beneath every overlay it is seen through, the file of the layer
    // that provides it; else its own device and inode.
    Id of(const std::string& path, const struct stat& status) const;

private:
    struct Overlay {
        std::uint64_t device = 0;
        std::string point;                // where it is mounted
        std::string root;                 // the overlay's folder mounted there
        std::vector<std::string> layers;  // the upper layer, then the lower ones, top first
    };
    std::vector<Overlay> overlays_;
    // The device of every mount: a file on any of them that is no overlay's
    // is seen as itself. A device no mount lists may be an overlay layer's.
    std::set<std::uint64_t> mountDevices_;
};

}  // namespace vantorel
