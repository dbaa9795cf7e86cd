#include "Views/Kit/ControlVariants.h"

namespace vantorel::kit {
namespace {

// A value from C++ callers that bypass the enumeration (a raw int) takes the
// engine's most common form rather than reading past the table.
template <typename Theme, typename Kit>
Theme checked(int value, Kit last, Theme fallback) {
    return value >= 0 && value <= int(last) ? Theme(value) : fallback;
}

static_assert(int(theme::ButtonRole::soft) == ButtonRole::Soft);
static_assert(int(theme::ButtonSize::large) == ButtonSize::Large);
static_assert(int(theme::ButtonWidthRule::square) == ButtonWidthRule::Square);
static_assert(int(theme::FilterChipStyle::tab) == FilterChipStyle::Tab);
static_assert(int(vantorel::FilterChipTier::checkFirst) == FilterChipTier::CheckFirst);

}  // namespace

theme::ButtonRole ButtonRole::toTheme(int value) {
    return checked(value, Soft, theme::ButtonRole::secondary);
}

theme::ButtonSize ButtonSize::toTheme(int value) {
    return checked(value, Large, theme::ButtonSize::regular);
}

theme::ButtonWidthRule ButtonWidthRule::toTheme(int value) {
    return checked(value, Square, theme::ButtonWidthRule::fit);
}

theme::FilterChipStyle FilterChipStyle::toTheme(int value) {
    return checked(value, Tab, theme::FilterChipStyle::tab);
}

vantorel::FilterChipTier FilterChipTier::toEngine(int value) {
    return checked(value, CheckFirst, vantorel::FilterChipTier::neutral);
}

}  // namespace vantorel::kit
