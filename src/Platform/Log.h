#pragma once

#include <fmt/format.h>
#include <string_view>

namespace vantorel {

// One logging helper: "Vantorel: " lines on standard error, tagged with the
// subsystem and category of the message.
void logMessage(std::string_view subsystem, std::string_view category, std::string_view message);

template <typename... Args>
void logf(std::string_view category, fmt::format_string<Args...> format, Args&&... args) {
    logMessage("local.vantorel.app", category, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace vantorel
