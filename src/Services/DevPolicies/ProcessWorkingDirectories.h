#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantorel {

namespace ProcessWorkingDirectories {
// The executable of a process; none when it cannot be read.
std::optional<std::string> executablePath(int32_t pid);
}  // namespace ProcessWorkingDirectories

}  // namespace vantorel
