#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

// The everyday comparison chosen for a number of freed bytes ("2 more
// screenshots", "Photoshop, twice over"), with the symbol shown beside it.
struct OnboardingSizeComparisonItem {
    std::string symbol;
    std::string displayLabel;

    std::string id() const { return symbol + displayLabel; }
    bool operator==(const OnboardingSizeComparisonItem&) const = default;
};

namespace SizeComparisonCatalog {

// How an anchor reads: counted ("3 copies of Chrome") or times over
// ("Photoshop, 3 times over"); `one` is the text for a single unit.
struct Phrasing {
    enum class Kind { counted, timesOver };
    Kind kind;
    const char* one;
    const char* other;  // the plural noun phrase (counted) or the name (times over)
};

// One everyday object: the size of one unit and how it is phrased.
struct Anchor {
    std::int64_t bytes;
    const char* symbol;
    Phrasing phrasing;
};

// The catalog, in order.
const std::vector<Anchor>& anchors();

// The comparison for `bytes`, or none below 5 MiB or when no anchor fits.
// The same byte count always gives the same comparison.
std::optional<OnboardingSizeComparisonItem> item(std::int64_t bytes);

// The text of `anchor` at `multiplier` units (rounded down, at least one).
std::string displayLabel(const Anchor& anchor, double multiplier);

}  // namespace SizeComparisonCatalog

namespace OnboardingSizeComparison {

// The one comparison of SizeComparisonCatalog::item as a list, or none.
std::optional<std::vector<OnboardingSizeComparisonItem>> items(std::int64_t bytes);

}  // namespace OnboardingSizeComparison
}  // namespace vantorel
