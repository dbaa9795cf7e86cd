#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vantorel {

// The kind of cache an explanation record may name; it picks the fallback
// symbol of a junk row. Declaration order is the catalog's order.
enum class CacheKind {
    updater,
    browser,
    messaging,
    calls,
    ai,
    media,
    photos,
    store,
    design,
    documents,
    cloud,
    code,
    terminal,
    packages,
    build,
    devices,
    logs,
    utilities,
    games,
    system,
};

inline constexpr std::size_t cacheKindCount = 20;

// The lower-case stored text ("browser").
std::string_view rawValue(CacheKind kind);
// Exact match only: "Browser" gives no kind.
std::optional<CacheKind> cacheKindFromRawValue(std::string_view raw);
// The system symbol that stands for the kind ("globe").
std::string_view symbolName(CacheKind kind);

}  // namespace vantorel
