// Headers that nearly every engine source includes, parsed once per build
// instead of once per source.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

// The JSON value's members are compiled once, in the holder of this header,
// instead of in every source that reads or writes JSON.
extern template class nlohmann::basic_json<>;
