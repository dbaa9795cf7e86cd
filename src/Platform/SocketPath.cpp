/*
 * Maps the path wanted for a Unix socket to one that fits a socket address, and connects to it.
 * Listener and client compute the same result independently, from the path, owner, reach and base,
 * so all four must agree on both sides. A short path is handed out only after its folder has
 * passed the ownership and permission checks. Only the listening side creates that folder; the
 * connecting side just judges what it finds. Failures come back as text in the variant instead of
 * being thrown.
 */
#include "Platform/SocketPath.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "Platform/PathControl.h"

namespace vantorel::SocketPath {
namespace {

// FNV-1a: the same name for the same path in every process and every build.
// Collisions need no defence: only the owner makes names in the folder.
std::uint64_t nameHash(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char byte : text) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

mode_t folderMode(Reach reach) {
    return reach == Reach::owner ? 0700 : 0755;
}

// Why the short-path folder may not hold `owner`'s socket for that reach.
std::optional<std::string> refusalForShortPathFolder(const std::filesystem::path& folder, uid_t owner, Reach reach) {
    if (reach == Reach::owner) return refusalForPrivateFolder(folder, owner);
    struct stat status {};
    // lstat does not follow a final link, so a symbolic link to a suitable directory still fails
    // the directory test below.
    if (::lstat(folder.c_str(), &status) != 0) return "its folder cannot be read: " + std::string(std::strerror(errno));
    if (!S_ISDIR(status.st_mode)) return "its folder is not a directory";
    if (status.st_uid != owner) return "its folder belongs to another user";
    // Reading and entering are allowed here, unlike in a private folder: 0755 passes and 0775 is
    // refused.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "others may write in its folder";
    return PathControl::foreignControlAbove(folder, owner);
}

}  // namespace

// The "-all" ending keeps one owner's two kinds of socket apart, because their folders need
// different modes: "/tmp/vantorel-1000" is 0700 and "/tmp/vantorel-1000-all" is 0755.
std::filesystem::path shortPathFolder(uid_t owner, Reach reach, const std::filesystem::path& base) {
    return base / fmt::format("vantorel-{}{}", owner, reach == Reach::owner ? "" : "-all");
}

std::filesystem::path chosen(const std::filesystem::path& wanted, uid_t owner, Reach reach,
                             const std::filesystem::path& base) {
    // The length counts bytes, not characters: 106 still fits and 107 is replaced. The hash is
    // padded to 16 hex digits, so "/tmp/vantorel-1000/" plus the name takes 35 bytes.
    if (wanted.native().size() <= longestPath) return wanted;
    return shortPathFolder(owner, reach, base) / fmt::format("{:016x}", nameHash(wanted.native()));
}

std::optional<std::string> refusalForPrivateFolder(const std::filesystem::path& folder, uid_t user) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) return "its folder cannot be read: " + std::string(std::strerror(errno));
    if (!S_ISDIR(status.st_mode)) return "its folder is not a directory";
    if (status.st_uid != user) return "its folder belongs to another user";
    // Any single group or other bit is enough to refuse, so even 0710 fails.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) return "its folder is open to other users";
    return PathControl::foreignControlAbove(folder, user);
}

std::variant<std::filesystem::path, std::string> forListening(const std::filesystem::path& wanted, uid_t owner,
                                                              Reach reach, const std::filesystem::path& base) {
    auto path = chosen(wanted, owner, reach, base);
    // A path that fits is returned as it is; no folder is made or judged for it.
    if (path == wanted) return path;
    const auto folder = path.parent_path();
    // The umask may have taken from the mode asked for, so it is set again;
    // a folder someone else made first is judged below like any other.
    if (::mkdir(folder.c_str(), folderMode(reach)) == 0) ::chmod(folder.c_str(), folderMode(reach));
    if (auto refusal = refusalForShortPathFolder(folder, owner, reach))
        return fmt::format("{} is too long for a socket, and its short path {} cannot be used: {}", wanted.string(),
                           path.string(), *refusal);
    return path;
}

std::variant<std::filesystem::path, std::string> forConnecting(const std::filesystem::path& wanted, uid_t owner,
                                                               Reach reach, const std::filesystem::path& base) {
    auto path = chosen(wanted, owner, reach, base);
    if (path == wanted) return path;
    // A missing folder is refused too, since lstat fails on it: no listener has made it yet.
    if (auto refusal = refusalForShortPathFolder(path.parent_path(), owner, reach))
        return fmt::format("{} is too long for a socket, and its short path {} cannot be trusted: {}", wanted.string(),
                           path.string(), *refusal);
    return path;
}

std::variant<Descriptor, std::string> connectTo(const std::filesystem::path& wanted, uid_t owner, Reach reach,
                                                const std::filesystem::path& base) {
    auto reachable = forConnecting(wanted, owner, reach, base);
    if (auto* refusal = std::get_if<std::string>(&reachable)) return std::move(*refusal);
    const std::string& path = std::get<std::filesystem::path>(reachable).native();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equality is refused as well, to leave a byte for the closing zero. A long base can make even
    // the short path exceed the limit.
    if (path.size() >= sizeof address.sun_path) return fmt::format("{} is too long for a socket", path);
    // copy writes no closing zero; the zeroed address already supplies it.
    path.copy(address.sun_path, path.size());
    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return "no socket: " + std::string(std::strerror(errno));
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return fmt::format("nobody answers at {}: {}", path, std::strerror(errno));
    return socket;
}

}  // namespace vantorel::SocketPath
