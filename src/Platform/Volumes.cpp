/*
 * Turns the kernel's mount table into Mount values and answers which mount holds a path, which
 * file-system types are local disks and what name to show for a volume. Each table line goes
 * through parseLine, which undoes the kernel's escapes and normalizes the mount point; holding
 * normalizes its path the same way before it compares the two as text. Nothing is cached: current
 * reads the table anew at each call, and callers hand the list on to holding.
 */
#include "Platform/Volumes.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "Platform/PlatformRoots.h"

namespace vantorel::Volumes {
namespace {

namespace fs = std::filesystem;

// The kernel writes space, tab, newline and backslash as a backslash and
// three octal digits.
std::string unescaped(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // An escape needs three characters after the backslash, the first a digit; any other
        // backslash is copied as it is. In "/a\040b" the octal 040 is 32, a space, and the index
        // jumps over the digits, giving "/a b".
        if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(static_cast<unsigned char>(field[i + 1]))) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Works on the text alone and resolves no links. "/mnt/usb/" becomes "/mnt/usb", while "/" keeps
// its slash.
std::string normalized(const std::string& path) {
    std::string text = fs::path(path).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Compares whole items, so "ro" is not found in "errors=remount-ro".
bool hasOption(const std::string& options, std::string_view option) {
    std::stringstream list(options);
    std::string item;
    while (std::getline(list, item, ','))
        if (item == option) return true;
    return false;
}

// "36 35 98:0 /root /mount/point options [optional...] - type source superoptions"
std::optional<Mount> parseLine(const std::string& line) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point, options;
    if (!(fields >> id >> parent >> device >> root >> point >> options)) return std::nullopt;
    std::string field;
    // The number of optional fields varies, so they are skipped up to the lone "-". A line that
    // ends without one is refused below.
    while (fields >> field && field != "-") {
    }
    if (field != "-") return std::nullopt;
    Mount mount;
    std::string superOptions;
    if (!(fields >> mount.type)) return std::nullopt;
    fields >> mount.source >> superOptions;
    mount.point = normalized(unescaped(point));
    mount.source = unescaped(mount.source);
    mount.device = device;
    mount.root = unescaped(root);
    // Kept with its escapes: undone here, an escaped comma inside a value would look like a
    // separator to superOptionValues.
    mount.superOptions = superOptions;
    // Either level can forbid writing: the options of this one mount or those of the file system
    // itself.
    mount.readOnly = hasOption(options, "ro") || hasOption(superOptions, "ro");
    mount.recordsAccessTimes = !hasOption(options, "noatime");
    if (mount.point.empty() || mount.point.front() != '/') return std::nullopt;
    return mount;
}

bool isSameOrInside(const std::string& path, const std::string& root) {
    // The root needs its own case, since the test below would look for a second slash right after
    // it. That test keeps "/mnt/usb2" from counting as inside "/mnt/usb".
    if (root == "/") return !path.empty() && path.front() == '/';
    return path == root ||
           (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

std::string userName() {
    if (const char* user = std::getenv("USER"); user && *user) return user;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name) return entry->pw_name;
    return {};
}

}  // namespace

// Only items of the form key=value count; a bare key is passed over. A value is not split further,
// so "lowerdir=/a:/b" gives the one value "/a:/b".
std::vector<std::string> Mount::superOptionValues(std::string_view key) const {
    std::vector<std::string> values;
    std::stringstream list(superOptions);
    std::string item;
    // The kernel escapes a comma inside a value, so every comma here
    // separates two options.
    while (std::getline(list, item, ','))
        if (item.size() > key.size() && item.compare(0, key.size(), key) == 0 && item[key.size()] == '=')
            values.push_back(unescaped(item.substr(key.size() + 1)));
    return values;
}

// Lines that do not parse are left out and the rest kept. A table that opens but has no usable
// line gives an empty list, not none.
std::optional<std::vector<Mount>> readTable(const fs::path& table) {
    std::ifstream in(table);
    if (!in) return std::nullopt;
    std::vector<Mount> mounts;
    std::string line;
    while (std::getline(in, line))
        if (auto mount = parseLine(line)) mounts.push_back(std::move(*mount));
    return mounts;
}

std::optional<std::vector<Mount>> current() {
    return readTable(PlatformRoots::current().mountInfo);
}

std::optional<Mount> holding(const std::string& path, const std::vector<Mount>& mounts) {
    const std::string target = normalized(path);
    // For "/media/disk/x", both "/" and "/media/disk" match and the longer point wins. The >=
    // below lets a later mount on the same point replace an earlier one.
    const Mount* best = nullptr;
    for (const auto& mount : mounts)
        if (isSameOrInside(target, mount.point) && (!best || mount.point.size() >= best->point.size())) best = &mount;
    if (!best) return std::nullopt;
    return *best;
}

bool isLocalFileSystemType(std::string_view type) {
    // fuseblk is a FUSE file system over a block device: ntfs-3g, the usual
    // way an NTFS drive is mounted.
    static const std::set<std::string, std::less<>> local{"ext2", "ext3",  "ext4", "xfs",   "btrfs",
                                                          "f2fs", "exfat", "vfat", "ntfs3", "fuseblk"};
    return local.count(type) > 0;
}

fs::path liveDrivesFolder() {
    const std::string user = userName();
    const fs::path runMedia = fs::path("/run/media") / user;
    std::error_code error;
    if (!user.empty() && fs::is_directory(runMedia, error)) return runMedia;
    // Returned without a check that it exists. It also serves when no user name is found.
    return fs::path("/media") / user;
}

std::string displayName(const Mount& mount) {
    // Labels are links in /dev/disk/by-label named after the label (with
    // the kernel's escapes) pointing at the device.
    std::error_code error;
    // Links on the way to the device are resolved on both sides, so a source that is itself a link
    // still matches its label.
    const fs::path source = fs::weakly_canonical(mount.source, error);
    if (!error && mount.source.starts_with("/dev/")) {
        // A missing label folder or a failed step sets the error and ends the loop, and the mount
        // point's name is used instead.
        for (fs::directory_iterator it("/dev/disk/by-label", error), end; !error && it != end; it.increment(error)) {
            std::error_code resolveError;
            if (fs::canonical(it->path(), resolveError) == source && !resolveError)
                return unescaped(it->path().filename().string());
        }
    }
    const auto name = fs::path(mount.point).filename().string();
    // The mount point "/" has no last component, so it is shown as it is.
    return name.empty() ? mount.point : name;
}

}  // namespace vantorel::Volumes
