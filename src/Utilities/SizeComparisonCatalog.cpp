/*
 * Turns a byte count into one everyday comparison. `item` divides the count by the size of each
 * anchor, scores how far each ratio lies from two, keeps the closest few and picks one of them by
 * a hash of the count; `displayLabel` then words the pick and `items` wraps it in a one-entry
 * list. The pick uses no random source, so a given count keeps its anchor.
 */
#include "Utilities/SizeComparisonCatalog.h"

#include <algorithm>
#include <cmath>

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel::SizeComparisonCatalog {
namespace {

constexpr std::int64_t smallestComparedBytes = 5'242'880;  // 5 MiB
constexpr double largestMultiplier = 20'000;
// Comparisons near a factor of two read best.
constexpr double log10OfTwo = 0.3010299956639812;
// Scores are distances in powers of ten, so 0.3 is close to a factor of two: with a best ratio of
// exactly 2, ratios from about 1.002 to 3.99 stay in.
constexpr double scoreSlack = 0.3;
constexpr std::size_t keptCandidates = 3;

using Kind = Phrasing::Kind;

struct Candidate {
    const Anchor* anchor;
    double multiplier;
    double score;
};

// Spreads nearby byte counts over the kept candidates, always the same way.
std::size_t stableIndex(std::int64_t bytes, std::size_t count) {
    // Unsigned arithmetic wraps on overflow instead of being undefined. The index comes from the
    // upper half of the product, and `count` must not be zero.
    const std::uint64_t mixed = static_cast<std::uint64_t>(bytes) * 2'654'435'761ULL;
    return static_cast<std::size_t>((mixed >> 32) % count);
}

std::string text(const char* key) {
    return localized(key);
}

}  // namespace

const std::vector<Anchor>& anchors() {
    static const std::vector<Anchor> catalog{
        {2'097'152, "camera.viewfinder", {Kind::counted, "one more screenshot", "more screenshots"}},
        {524'288'000, "bubble.left.and.bubble.right.fill", {Kind::timesOver, "Slack", "Slack"}},
        {1'288'490'188, "globe", {Kind::counted, "a copy of Chrome", "copies of Chrome"}},
        {5'368'709'120, "paintbrush.fill", {Kind::timesOver, "Photoshop", "Photoshop"}},
        {12'884'901'888, "apple.logo", {Kind::counted, "the next macOS update", "macOS updates"}},
        {12'884'901'888, "hammer.fill", {Kind::counted, "a fresh copy of Xcode", "copies of Xcode"}},
        {75'161'927'680, "pianokeys", {Kind::timesOver, "Logic Pro and every sound pack", "full Logic Pro"}},
        {112'742'891'520, "gamecontroller.fill", {Kind::timesOver, "all of GTA V", "GTA V"}},
        {274'877'906'944, "laptopcomputer", {Kind::counted, "a full base MacBook Air", "full base MacBook Airs"}},
    };
    return catalog;
}

std::optional<OnboardingSizeComparisonItem> item(std::int64_t bytes) {
    if (bytes < smallestComparedBytes) return std::nullopt;
    std::vector<Candidate> candidates;
    for (const auto& anchor : anchors()) {
        const double multiplier = static_cast<double>(bytes) / static_cast<double>(anchor.bytes);
        // 1 GiB is 512 units of the first anchor, 2.048 of the second and 0.83 of the third, which
        // drops out here. The first scores about 2.41 and the second 0.01, so only the second
        // survives the slack test below.
        if (multiplier >= 1 && multiplier <= largestMultiplier)
            candidates.push_back({&anchor, multiplier, std::abs(std::log10(multiplier) - log10OfTwo)});
    }
    // Happens only above 20,000 times the largest anchor, since 5 MiB is already 2.5 units of the
    // smallest.
    if (candidates.empty()) return std::nullopt;
    const double best = std::min_element(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
                            return a.score < b.score;
                        })->score;
    std::erase_if(candidates, [&](const auto& c) { return c.score > best + scoreSlack; });
    // Two anchors have the same size and so tie; a stable sort keeps them in catalog order, so the
    // index below keeps its meaning.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.score < b.score; });
    if (candidates.size() > keptCandidates) candidates.resize(keptCandidates);
    const auto& chosen = candidates[stableIndex(bytes, candidates.size())];
    return OnboardingSizeComparisonItem{chosen.anchor->symbol, displayLabel(*chosen.anchor, chosen.multiplier)};
}

std::string displayLabel(const Anchor& anchor, double multiplier) {
    // Rounds down, so 1.9 gives the single-unit text and 3.7 gives 3; ratios below 1 are raised to
    // one.
    const long long count = std::max(1LL, static_cast<long long>(std::floor(multiplier)));
    if (count <= 1) return text(anchor.phrasing.one);
    const std::string shown = formatGroupedInteger(count);
    if (anchor.phrasing.kind == Kind::counted) return formatLocalized("%@ %@", {shown, text(anchor.phrasing.other)});
    if (count == 2) return formatLocalized("%@, twice over", {text(anchor.phrasing.other)});
    return formatLocalized("%@, %@ times over", {text(anchor.phrasing.other), shown});
}

}  // namespace vantorel::SizeComparisonCatalog

namespace vantorel::OnboardingSizeComparison {

std::optional<std::vector<OnboardingSizeComparisonItem>> items(std::int64_t bytes) {
    auto chosen = SizeComparisonCatalog::item(bytes);
    if (!chosen) return std::nullopt;
    return std::vector<OnboardingSizeComparisonItem>{std::move(*chosen)};
}

}  // namespace vantorel::OnboardingSizeComparison
