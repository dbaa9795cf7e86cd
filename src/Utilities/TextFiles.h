#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/FileBytes.h"

namespace vantorel {

// Strict UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// The length of the valid UTF-8 sequence that starts `bytes`, or 0 when the
// bytes there do not start one (or there are none).
std::size_t utf8SequenceLength(std::string_view bytes);
// The bytes as text to show: valid sequences kept, each byte that starts no
// valid sequence replaced by U+FFFD.
std::string withInvalidUtf8Replaced(std::string_view bytes);

// The whole contents of a file, none unless they can be read and are valid
// UTF-8.
std::optional<std::string> readUtf8File(const std::string& path);

}  // namespace vantorel
