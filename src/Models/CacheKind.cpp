/*
 * Turns a cache kind into its stored text and its symbol, and stored text back into a kind. One
 * row per kind holds both strings, and the two raw-value functions work through a second table
 * that is built from those rows at compile time, so each text is written only once.
 */
#include "Models/CacheKind.h"

#include "Models/RawValues.h"

namespace vantorel {
namespace {

struct KindRow {
    CacheKind kind;
    std::string_view raw;
    std::string_view symbol;
};

// `cacheKindCount` fixes the size: a surplus row does not compile, but a forgotten one leaves a
// zeroed row that reads as `updater` with empty strings.
constexpr std::array<KindRow, cacheKindCount> kindRows{{
    {CacheKind::updater, "updater", "arrow.down.circle"},
    {CacheKind::browser, "browser", "globe"},
    {CacheKind::messaging, "messaging", "bubble.left.and.bubble.right"},
    {CacheKind::calls, "calls", "video"},
    {CacheKind::ai, "ai", "sparkles"},
    {CacheKind::media, "media", "play.rectangle"},
    {CacheKind::photos, "photos", "photo"},
    {CacheKind::store, "store", "bag"},
    {CacheKind::design, "design", "paintbrush.pointed"},
    {CacheKind::documents, "documents", "doc.text"},
    {CacheKind::cloud, "cloud", "icloud"},
    {CacheKind::code, "code", "chevron.left.forwardslash.chevron.right"},
    {CacheKind::terminal, "terminal", "terminal"},
    {CacheKind::packages, "packages", "shippingbox"},
    {CacheKind::build, "build", "hammer"},
    {CacheKind::devices, "devices", "iphone"},
    {CacheKind::logs, "logs", "list.bullet.rectangle"},
    {CacheKind::utilities, "utilities", "wrench.and.screwdriver"},
    {CacheKind::games, "games", "gamecontroller"},
    {CacheKind::system, "system", "gearshape"},
}};

constexpr auto kindTable = [] {
    RawValueTable<CacheKind, cacheKindCount> table{};
    for (std::size_t i = 0; i < cacheKindCount; ++i) table.rows[i] = {kindRows[i].kind, kindRows[i].raw};
    return table;
}();

}  // namespace

std::string_view rawValue(CacheKind kind) {
    return kindTable.text(kind);
}

std::optional<CacheKind> cacheKindFromRawValue(std::string_view raw) {
    return kindTable.parse(raw);
}

std::string_view symbolName(CacheKind kind) {
    for (const auto& row : kindRows)
        if (row.kind == kind) return row.symbol;
    // Reached only for a value without a row; the caller then gets an empty view.
    return {};
}

}  // namespace vantorel
