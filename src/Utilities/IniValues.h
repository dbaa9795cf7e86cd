#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vantorel {

// The key/value pairs of a plain INI text as other programs' settings files
// hold them: one "key=value" a line (any newline character ends a line),
// key and value trimmed of spaces and tabs, lines without "=", with an
// empty key or a key beginning "#" skipped, a later key replacing an earlier
// one. Section headers and quotes mean nothing.
std::map<std::string, std::string, std::less<>> iniValues(std::string_view text);

}  // namespace vantorel
