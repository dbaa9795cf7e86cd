#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantorel::FileURLs {

// The local path of a "file" URL as editors store it ("file:///a/my%20dir"
// gives "/a/my dir"), standardized; none for another scheme (a remote
// workspace), a host other than the local one, or text that is no URL.
std::optional<std::string> localPath(std::string_view url);

}  // namespace vantorel::FileURLs
