#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <span>
#include <string_view>

#include "Models/SafetyInfo.h"
#include "Services/Cleaning/SafeFirstSelectAll.h"
#include "Theme/Typography.h"

namespace vantorel::theme {

// ---- The application's button --------------------------------------------

enum class ButtonRole { primary, secondary, destructive, quiet, soft };
enum class ButtonSize { small, regular, large };
enum class ButtonWidthRule { fixed, fit, fill, square };

struct ButtonWidth {
    ButtonWidthRule rule = ButtonWidthRule::fit;
    double fixedWidth = 0;  // total width of a `fixed` button
};

struct ButtonMetrics {
    double height = 0;
    double sidePadding = 0;  // on each side; 0 for square buttons
    TextStyle labelStyle;
    std::optional<double> labelWidth;  // none: the label takes its own width (fit) or all it is given (fill)
    bool fillsWidth = false;
    // Width of the whole capsule when the rule fixes it.
    std::optional<double> totalWidth() const;
};

ButtonMetrics buttonMetrics(ButtonSize size, ButtonWidth width);

// Colours of a button by palette name; "transparent" stands for no fill and
// "white" for the same white in both appearances. `border` is empty when the
// role draws none.
struct ButtonColors {
    std::string_view foreground;
    std::string_view background;
    std::string_view border;
};

// `isActive` is enabled and hovered; a press wins over the hover colour.
ButtonColors buttonColors(ButtonRole role, bool isPressed, bool isActive);
constexpr double buttonOpacity(bool isEnabled) {
    return isEnabled ? 1.0 : 0.45;
}

// ---- Badges ----------------------------------------------------------------

enum class BadgeTone { neutral, accent, safe, warning, danger };
BadgeTone badgeTone(std::string_view name);
BadgeTone badgeTone(SafetyLevel level);

struct BadgeColors {
    std::string_view text;
    std::string_view fill;
    std::string_view border;
    double borderOpacity = 1;
};
BadgeColors badgeColors(BadgeTone tone);

// ---- Filter chips ------------------------------------------------------------

enum class FilterChipStyle { dropdown, tab };

struct FilterChipTierColors {
    std::string_view selectedBackground;
    std::string_view selectedForeground;
};
FilterChipTierColors filterChipTierColors(FilterChipTier tier);

// Palette names of a chip's text and leading symbol, its count and its fill.
// Only a selected tab takes its tier's colours; a dropdown chip never does.
struct FilterChipColors {
    std::string_view foreground;
    std::string_view count;
    std::string_view background;
    bool operator==(const FilterChipColors&) const = default;
};
FilterChipColors filterChipColors(FilterChipStyle style, bool isSelected, FilterChipTier tier);

// ---- The dropdown ------------------------------------------------------------

inline constexpr double dropdownVerticalGap = 4;
inline constexpr double dropdownRowFontSize = 13;
// Room around the widest label: row and list padding and the check mark.
inline constexpr double dropdownLabelAllowance = 62;

// Width of the option list: the widest label rounded up to a whole point plus
// the allowance, and never narrower than the trigger.
double dropdownWidth(std::span<const double> labelWidths, double triggerWidth);

// Top-left corner of the list in screen coordinates (y grows downwards): 4
// points below the trigger, or 4 points above it when it would leave the
// bottom of the visible area, or as low as it fits over the trigger when it
// has room on neither side; kept inside the visible area horizontally, the
// right edge winning when the list is wider than the area.
QPointF dropdownOrigin(const QRectF& trigger, const QSizeF& list, const std::optional<QRectF>& visibleArea);

}  // namespace vantorel::theme
