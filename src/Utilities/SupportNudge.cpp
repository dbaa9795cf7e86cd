/*
 * Decides when a finished cleanup asks for support, and with which words. The decisions read what
 * earlier calls stored in the user defaults: the last milestone, the last time, the last line and
 * whether the link was opened. Asking for a milestone or the footer link stores nothing, so the
 * caller has to record what it showed. Choosing a line does store its id and time, which also
 * restarts the footer link's week.
 */
#include "Utilities/SupportNudge.h"

#include <algorithm>
#include <random>

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel::SupportNudge {
namespace {

constexpr std::int64_t firstMilestoneBytes = 100'000'000'000;
constexpr std::int64_t milestoneStepBytes = 50'000'000'000;
constexpr std::int64_t bytesPerGB = 1'000'000'000;
constexpr std::int64_t footerLinkMinimumBytes = 2'147'483'647;  // only cleanups above this
constexpr std::int64_t bigCleanupMinimumBytes = 9'999'999'999;  // only cleanups above this
constexpr auto footerLinkInterval = std::chrono::seconds(604'800);

}  // namespace

std::optional<std::int64_t> milestone(std::int64_t lifetimeBytes, std::int64_t cleanBytes,
                                      const UserDefaults& defaults) {
    // Equal totals mean nothing was freed before this cleanup, so the first one is left out.
    if (!(cleanBytes > 0 && cleanBytes < lifetimeBytes)) return std::nullopt;
    if (defaults.boolean(Keys::didOpenLink)) return std::nullopt;
    if (lifetimeBytes < firstMilestoneBytes) return std::nullopt;
    // Whole steps only: 163 GB gives 3 steps and milestone 150, returned as 150,000,000,000 bytes
    // unless 150 or more is already stored.
    const std::int64_t steps = lifetimeBytes / milestoneStepBytes;
    const std::int64_t milestoneGB = steps * (milestoneStepBytes / bytesPerGB);
    if (defaults.integer(Keys::lastShownMilestoneGB) < milestoneGB) return steps * milestoneStepBytes;
    return std::nullopt;
}

bool showsFooterLink(std::int64_t cleanBytes, Date now, const UserDefaults& defaults) {
    if (cleanBytes <= footerLinkMinimumBytes) return false;
    if (defaults.boolean(Keys::didOpenLink)) return false;
    const auto lastShown = defaults.dateValue(Keys::lastShownAt);
    if (!lastShown) return true;
    // Exactly seven days is enough; a stored time later than `now` gives a negative difference and
    // hides the link.
    return now - *lastShown >= footerLinkInterval;
}

void recordShown(std::int64_t milestoneBytes, Date now, UserDefaults& defaults) {
    // Stored in whole GB, the unit `milestone` compares with.
    defaults.set(Keys::lastShownMilestoneGB, milestoneBytes / bytesPerGB);
    defaults.setDate(Keys::lastShownAt, now);
}

void recordLinkOpened(UserDefaults& defaults) {
    defaults.set(Keys::didOpenLink, true);
}

std::vector<Line> lines(const CleanFacts& facts) {
    const std::string coffee = localized("Buy me a coffee");
    std::vector<Line> result{
        {"free", localized("Brisklet is free. "), coffee},
        {"noAds", localized("No ads, no subscription. "), coffee},
    };
    if (facts.itemCount > 1)
        result.push_back(
            {"items", formatLocalized("%@ items cleaned up, on the house. ", {formatGroupedInteger(facts.itemCount)}),
             coffee});
    // Equal on a first cleanup, where the lifetime total would only repeat this one.
    if (facts.cleanBytes < facts.lifetimeBytes)
        result.push_back(
            {"lifetime",
             formatLocalized("%@ cleaned up with Brisklet so far. ", {formatBytesRoundedDown(facts.lifetimeBytes)}),
             coffee});
    if (facts.cleanBytes > bigCleanupMinimumBytes)
        result.push_back({"big", localized("That was a big one. If it helped, "), localized("buy me a coffee")});
    return result;
}

std::size_t randomPick(std::size_t count) {
    // One generator per thread, seeded once, needs no lock.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    // `count` must be at least 1, since `count - 1` is unsigned and wraps at zero.
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(generator);
}

Line selectLine(const CleanFacts& facts, Date now, UserDefaults& defaults, const Picker& pick) {
    const std::vector<Line> all = lines(facts);
    const auto last = defaults.stringValue(Keys::lastShownLine);
    std::vector<Line> candidates;
    std::copy_if(all.begin(), all.end(), std::back_inserter(candidates),
                 [&](const Line& line) { return !last || line.id != *last; });
    if (candidates.empty()) candidates = all;
    // Clamps a picker's index that is too large: 5 with two candidates takes the second.
    const Line chosen = candidates[std::min(pick(candidates.size()), candidates.size() - 1)];
    defaults.set(Keys::lastShownLine, chosen.id);
    defaults.setDate(Keys::lastShownAt, now);
    return chosen;
}

}  // namespace vantorel::SupportNudge
