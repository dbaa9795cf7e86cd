#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>

#include "Platform/Descriptor.h"

// Where a Unix socket meant for a path really lies. A socket's address holds
// only so many bytes, and the folder a user's session, a configuration or a
// test names can be longer: bound there, the socket would not exist, and a
// second copy of the application would think none runs. A path that fits is
// used as it is; a longer one is replaced by a short path named after it,
// in a folder under /tmp that belongs to the socket's owner and is held to
// the same checks as the socket's own folder. The listener and every client
// ask this one place with the same path, so both find the short path, and
// nobody else can make or take it.
namespace vantorel::SocketPath {

// The longest path every listener here can bind: the address holds 108 bytes
// with the closing zero, and Qt's local server wants one byte more besides.
inline constexpr std::size_t longestPath = 106;

// Who may reach the socket: only its owner (the folder is 0700), or every
// user (the folder is 0755 and writable by its owner alone), as the helper's
// socket is.
enum class Reach { owner, everyone };

// The folder under `base` that holds the short paths of `owner`'s sockets.
std::filesystem::path shortPathFolder(uid_t owner, Reach reach, const std::filesystem::path& base = "/tmp");

// `wanted` when its path fits, else its short path: the same for the same
// path, a different one for another.
std::filesystem::path chosen(const std::filesystem::path& wanted, uid_t owner, Reach reach,
                             const std::filesystem::path& base = "/tmp");

// Why `folder` may not hold a socket only `user` may reach: it must be a real
// directory of that user that nobody else can enter, read or write, with no
// folder above it that anyone but root or that user controls.
std::optional<std::string> refusalForPrivateFolder(const std::filesystem::path& folder, uid_t user);

// The path a listener binds for `wanted`, its short path folder made when it
// is missing; or why that folder may not be used.
std::variant<std::filesystem::path, std::string> forListening(const std::filesystem::path& wanted, uid_t owner,
                                                              Reach reach, const std::filesystem::path& base = "/tmp");

// The path a client of `owner`'s socket connects to for `wanted`; or why the
// short path's folder cannot be trusted to hold `owner`'s socket.
std::variant<std::filesystem::path, std::string> forConnecting(const std::filesystem::path& wanted, uid_t owner,
                                                               Reach reach, const std::filesystem::path& base = "/tmp");

// A stream connected to `owner`'s socket meant for `wanted`; or why there is
// none (a short-path folder that cannot be trusted, nobody listening).
std::variant<Descriptor, std::string> connectTo(const std::filesystem::path& wanted, uid_t owner, Reach reach,
                                                const std::filesystem::path& base = "/tmp");

}  // namespace vantorel::SocketPath
