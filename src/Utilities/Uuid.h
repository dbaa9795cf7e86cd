#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// A random (version 4) UUID in its standard upper-case text form, 36 characters.
std::string makeUuidString();
// True when the text is a UUID in the standard 8-4-4-4-12 form (any case).
bool isUuidString(std::string_view text);
// The UUID that ends a text ("scratch-<uuid>" gives "<uuid>"), nothing
// required before it; none when the last 36 characters are not one.
std::optional<std::string_view> uuidSuffix(std::string_view text);

}  // namespace vantorel
