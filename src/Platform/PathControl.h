#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

// Whether anyone but root and one user could put something else where a
// path leads: a socket, a settings file. Every folder above it must belong
// to one of them and be writable by nobody else, unless it is sticky (as
// /tmp is), where each entry stays its owner's: there a link is only as good
// as its owner, who may point it elsewhere at any time.
namespace vantorel::PathControl {

// Why some folder above `path` (not `path` itself), or a link on the way,
// lets another user replace what lies below it; none when only root and
// `user` can. Where links lead is judged the same way, as a second path.
std::optional<std::string> foreignControlAbove(const std::filesystem::path& path, uid_t user);

}  // namespace vantorel::PathControl
