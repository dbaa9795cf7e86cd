#pragma once

#include <optional>
#include <string_view>

// The one table of user texts that name the other platform's programs or
// machine ("Finder", "your Mac", "macOS", "System Settings", an "iCloud
// Drive" this machine has no such drive for), each with the text this
// build shows instead ("the file manager", "this computer", "the system",
// "Settings"). Every other text stays exactly as written. `localized`
// consults it, so C++ and QML texts change in this one place.
namespace vantorel::PlatformTexts {

// The counterpart of a whole text (a localization key, "%@" and "%lld"
// placeholders in place); none for a text the table does not list.
std::optional<std::string_view> counterpart(std::string_view text);

}  // namespace vantorel::PlatformTexts
