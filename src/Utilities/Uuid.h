#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// A random (version 4) UUID in its standard upper-case text form, 36 characters.
std::string makeUuidString();
// True when the text is a UUID in the standard 8-4-4-4-12 form (any case).
bool isUuidString(std::string_view text);

}  // namespace vantorel
