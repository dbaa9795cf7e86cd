#pragma once

// The geometry of the parts every page shares: the section header and the
// select-all row between header and list.
namespace vantorel::theme::PageChrome {

struct Insets {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;
    bool operator==(const Insets&) const = default;
};

inline constexpr Insets sectionHeaderPadding{20, 24, 12, 24};
// Lines the select-all control up with the header's title.
inline constexpr Insets selectAllRowPadding{8, 24, 12, 24};

}  // namespace vantorel::theme::PageChrome
