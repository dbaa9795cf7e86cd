#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace vantorel {

// Every user-visible text passes through here. The key is the
// development-language (English) text; a number stands as "%lld" and a name as
// "%@" in the key, and the caller fills them with fmt. Without a translation
// the key itself is the text.
std::string localized(std::string_view key, std::string_view table = {});

}  // namespace vantorel
