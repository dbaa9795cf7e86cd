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

// The program of a desktop entry's Exec line, as `desktopExecArgument`
// writes it. Loaders look the program up before they expand `%%`, so a
// program whose path holds a percent sign would never be found and the
// whole entry would be skipped: such a program is started through the
// shell (`/bin/sh -c 'exec "$0" "$@"' PROGRAM`), whose own path holds none.
std::optional<std::string> desktopExecProgram(std::string_view program);

}  // namespace vantorel
