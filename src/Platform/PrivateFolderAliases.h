#pragma once

#include <span>
#include <string_view>

namespace vantorel::PrivateFolderAliases {

// The top-level folders the platform also shows under "/private" (on the Mac
// "/var", "/tmp" and "/etc" are links into it), so one folder reached both
// ways is counted once. Empty where no such links exist: a path is then
// never rewritten to name a folder that is not there.
std::span<const std::string_view> roots();

}  // namespace vantorel::PrivateFolderAliases
