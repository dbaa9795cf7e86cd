#pragma once

#include <optional>

// The geometry of the parts every page shares: the section header, the
// height a page reserves for it, the frosted band that fades in behind it
// once the page scrolls, and the select-all row between header and list.
namespace vantorel::theme::PageChrome {

struct Insets {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;
    bool operator==(const Insets&) const = default;
};

// Page content lies this far below the top so the header never covers it.
constexpr double headerReserve(bool includesSubtitle) {
    return includesSubtitle ? 76 : 56;
}

inline constexpr Insets sectionHeaderPadding{20, 24, 12, 24};
// Lines the select-all control up with the header's title.
inline constexpr Insets selectAllRowPadding{8, 24, 12, 24};

// The band is fully shown after this much scrolling.
inline constexpr double scrollEdgeRunway = 12;
inline constexpr double scrollEdgeMaxOpacity = 0.55;

// How far the band has faded in at a vertical scroll offset (offset plus
// top inset; 0 at rest, negative while the page is pulled down).
double scrollEdgeProgress(double offset);

// The progress to store after the offset moved, or none while the change is
// 0.01 or less: small scroll jitter never restarts the fade animation.
std::optional<double> nextScrollEdgeProgress(double current, double offset);

constexpr double scrollEdgeOpacity(double progress) {
    return progress * scrollEdgeMaxOpacity;
}

}  // namespace vantorel::theme::PageChrome
