#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// One argument of a desktop entry's Exec line, quoted and escaped as the
// Desktop Entry rules ask, so that no path can split into two arguments,
// expand a field code or reach a shell's expansions. None for an argument
// with a line break, which no entry line can hold.
std::optional<std::string> desktopExecArgument(std::string_view argument);

}  // namespace vantorel
