/*
 * Turns the state of a control into plain numbers and palette colour names; nothing is drawn here
 * and no state is kept between calls. A button starts from the row of its size, which the width
 * rule then adjusts, while its colours follow from role, press and hover. Badges go from a name or
 * safety level to a tone and from the tone to colours. The dropdown functions compute the list's
 * width first and then, from its size, where it goes on screen.
 */
#include "Theme/ControlMetrics.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantorel::theme {
namespace {

// Compares names exactly, letter case included: "safe" finds its tone, while "Safe" gives the
// fallback.
template <typename Enum, std::size_t N>
Enum parse(std::string_view name, const std::array<std::pair<std::string_view, Enum>, N>& table, Enum fallback) {
    auto it = std::ranges::find(table, name, &std::pair<std::string_view, Enum>::first);
    return it == table.end() ? fallback : it->second;
}

constexpr std::array<std::pair<std::string_view, BadgeTone>, 5> kTones{{{"neutral", BadgeTone::neutral},
                                                                        {"accent", BadgeTone::accent},
                                                                        {"safe", BadgeTone::safe},
                                                                        {"warning", BadgeTone::warning},
                                                                        {"danger", BadgeTone::danger}}};

struct SizeRow {
    double height;
    double sidePadding;
    TextStyle labelStyle;
};

SizeRow sizeRow(ButtonSize size) {
    switch (size) {
    case ButtonSize::small:
        return {24, 10, textStyle("callout")->withWeight(QFont::DemiBold)};
    case ButtonSize::regular:
        return {30, 14, *textStyle("headline")};
    case ButtonSize::large:
        return {38, 20, *textStyle("sectionTitle")};
    }
    return {30, 14, *textStyle("headline")};
}

}  // namespace

std::optional<double> ButtonMetrics::totalWidth() const {
    // Still unset for the fit and fill rules, whose width depends on the layout.
    if (!labelWidth) return std::nullopt;
    return *labelWidth + 2 * sidePadding;
}

ButtonMetrics buttonMetrics(ButtonSize size, ButtonWidth width) {
    const SizeRow row = sizeRow(size);
    ButtonMetrics metrics{row.height, row.sidePadding, row.labelStyle, std::nullopt, false};
    switch (width.rule) {
    case ButtonWidthRule::fit:
        break;
    case ButtonWidthRule::fill:
        metrics.fillsWidth = true;
        break;
    case ButtonWidthRule::square:
        // Without padding totalWidth() equals the height, so a small square button is 24 by 24.
        metrics.sidePadding = 0;
        metrics.labelWidth = row.height;
        break;
    // A regular button fixed at 100 keeps 100 - 2 * 14 = 72 for its label, and totalWidth() adds
    // the padding back to reach 100. One fixed at 20 gets a label width of 0 and comes out 28
    // wide.
    case ButtonWidthRule::fixed:
        // A fixed width narrower than the padding leaves the label no room
        // rather than a negative width.
        metrics.labelWidth = std::max(0.0, width.fixedWidth - 2 * row.sidePadding);
        break;
    }
    return metrics;
}

ButtonColors buttonColors(ButtonRole role, bool isPressed, bool isActive) {
    // The returned views point at string literals, so they stay valid after the call.
    auto pick = [&](std::string_view pressed, std::string_view hover, std::string_view rest) {
        return isPressed ? pressed : isActive ? hover : rest;
    };
    switch (role) {
    case ButtonRole::primary:
        return {"onActionPrimary", pick("actionPrimaryPressed", "actionPrimaryHover", "actionPrimary"), {}};
    case ButtonRole::destructive:
        return {"white", pick("actionDestructivePressed", "actionDestructiveHover", "actionDestructive"), {}};
    case ButtonRole::secondary:
        return {"textPrimary", pick("fillSecondaryPressed", "fillSecondaryHover", "fillSecondary"), "borderStrong"};
    case ButtonRole::soft:
        return {isActive ? "textPrimary" : "textSecondary",
                pick("fillSecondaryPressed", "fillSecondaryHover", "fillSecondary"),
                {}};
    // Differs from soft only at rest, where it has no fill.
    case ButtonRole::quiet:
        return {isActive ? "textPrimary" : "textSecondary",
                pick("fillSecondaryPressed", "fillSecondaryHover", "transparent"),
                {}};
    }
    return {"textPrimary", "fillSecondary", {}};
}

BadgeTone badgeTone(std::string_view name) {
    return parse(name, kTones, BadgeTone::neutral);
}

BadgeTone badgeTone(SafetyLevel level) {
    switch (level) {
    case SafetyLevel::safe:
        return BadgeTone::safe;
    case SafetyLevel::medium:
        return BadgeTone::warning;
    case SafetyLevel::unknown:
        return BadgeTone::neutral;
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets
    // compilers warn when a new level is not handled.
    return BadgeTone::neutral;
}

BadgeColors badgeColors(BadgeTone tone) {
    switch (tone) {
    case BadgeTone::neutral:
        return {"statusUnsureText", "statusUnsureFill", "statusUnsureText", 0.22};
    // The one tone with its border at full opacity; the others reuse their text colour for it at
    // 0.22.
    case BadgeTone::accent:
        return {"textSecondary", "fillSecondary", "borderSubtle", 1.0};
    case BadgeTone::safe:
        return {"statusSafeText", "statusSafeFill", "statusSafeText", 0.22};
    case BadgeTone::warning:
        return {"statusCheckText", "statusCheckFill", "statusCheckText", 0.22};
    case BadgeTone::danger:
        return {"statusDangerText", "statusDangerFill", "statusDangerText", 0.22};
    }
    return {"statusUnsureText", "statusUnsureFill", "statusUnsureText", 0.22};
}

FilterChipTierColors filterChipTierColors(FilterChipTier tier) {
    switch (tier) {
    case FilterChipTier::neutral:
        return {"surfaceRaised", "textPrimary"};
    case FilterChipTier::safe:
        return {"statusSafeFill", "statusSafeText"};
    case FilterChipTier::checkFirst:
        return {"statusCheckFill", "statusCheckText"};
    }
    return {"surfaceRaised", "textPrimary"};
}

FilterChipColors filterChipColors(FilterChipStyle style, bool isSelected, FilterChipTier tier) {
    if (style != FilterChipStyle::tab || !isSelected) return {"textSecondary", "textTertiary", "fillSecondary"};
    const auto tierColors = filterChipTierColors(tier);
    // The count takes the same colour as the text. The tier struct lists its background first,
    // this one last, so the members are passed by name.
    return {tierColors.selectedForeground, tierColors.selectedForeground, tierColors.selectedBackground};
}

double dropdownWidth(std::span<const double> labelWidths, double triggerWidth) {
    // max_element() on an empty range returns its end, which must not be dereferenced, hence the
    // separate case.
    const double widest = labelWidths.empty() ? 0.0 : *std::ranges::max_element(labelWidths);
    // Labels of 80.2 and 95.4 give 96 + 62 = 158; under a trigger 180 wide the list becomes 180.
    return std::max(std::ceil(widest) + dropdownLabelAllowance, triggerWidth);
}

QPointF dropdownOrigin(const QRectF& trigger, const QSizeF& list, const std::optional<QRectF>& visibleArea) {
    double x = trigger.left();
    double y = trigger.bottom() + dropdownVerticalGap;
    if (!visibleArea) return {x, y};
    const QRectF& area = *visibleArea;
    // In an area from 0 to 800, a list 200 high under a trigger from 700 to 730 would end at 934,
    // so it moves up to 700 - 4 - 200 = 496. In an area from 0 to 300, a list 250 high at a
    // trigger from 100 to 130 fits neither below nor above (-154), and the next step puts it at
    // 50.
    if (y + list.height() > area.bottom()) y = trigger.top() - dropdownVerticalGap - list.height();
    // No room on either side: over the trigger, but inside the area.
    if (y < area.top()) y = std::max(area.top(), area.bottom() - list.height());
    x = std::max(x, area.left());
    // Runs after the left clamp, so this one decides when both apply. In an area from 0 to 1000, a
    // list 300 wide at a trigger starting at 900 moves to 700.
    x = std::min(x, area.right() - list.width());
    return {x, y};
}

}  // namespace vantorel::theme
