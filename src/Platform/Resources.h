#pragma once

#include <optional>
#include <string_view>

namespace vantorel::Resources {

// A bundle resource embedded at build time, by its path under resources/
// ("explanations.json", "sounds/after scanning done.mp3"); none when absent.
std::optional<std::string_view> find(std::string_view name);

}  // namespace vantorel::Resources
