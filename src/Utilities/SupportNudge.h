#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"

namespace vantorel::SupportNudge {

// One candidate line: the sentence before the link, and the link's text.
struct Line {
    std::string id;
    std::string prefix;
    std::string linkText;

    bool operator==(const Line&) const = default;
};

// What a finished cleanup tells the nudge.
struct CleanFacts {
    std::int64_t cleanBytes = 0;     // freed by this cleanup
    int itemCount = 0;               // items removed by this cleanup
    std::int64_t lifetimeBytes = 0;  // freed so far, this cleanup included
};

// The developer's support page.
inline constexpr std::string_view url = "https://www.buymeacoffee.com/brisklet";

namespace Keys {
inline constexpr const char* didOpenLink = "supportNudge.didOpenLink";
inline constexpr const char* lastShownMilestoneGB = "supportNudge.lastShownMilestoneGB";
inline constexpr const char* lastShownAt = "supportNudge.lastShownAt";
inline constexpr const char* lastShownLine = "supportNudge.lastShownLine";
}  // namespace Keys

// The lifetime milestone (100 GB, 150 GB, ...) this cleanup reached and that
// was not celebrated yet, in bytes; none for the first cleanup ever, below
// 100 GB, or once the user opened the link.
std::optional<std::int64_t> milestone(std::int64_t lifetimeBytes, std::int64_t cleanBytes,
                                      const UserDefaults& defaults);
// Whether the cleanup's footer offers the link: a cleanup of more than
// 2³¹ − 1 bytes, at most once a week, never after the link was opened.
bool showsFooterLink(std::int64_t cleanBytes, Date now, const UserDefaults& defaults);
void recordShown(std::int64_t milestoneBytes, Date now, UserDefaults& defaults);
void recordLinkOpened(UserDefaults& defaults);

// The candidate lines for this cleanup, in order.
std::vector<Line> lines(const CleanFacts& facts);

// Picks an index below the count it is given.
using Picker = std::function<std::size_t(std::size_t count)>;
// A uniformly random pick from the system's random source.
std::size_t randomPick(std::size_t count);

// A line other than the one shown last time (while another exists), chosen
// by `pick`, and remembered with the time it was shown.
Line selectLine(const CleanFacts& facts, Date now, UserDefaults& defaults, const Picker& pick = randomPick);

}  // namespace vantorel::SupportNudge
