/*
 * Turns the theme's inset constants into maps whose values QML reads by key.
 */
#include "Views/Kit/PageChrome.h"

#include "Theme/PageChrome.h"

namespace vantorel::kit {

namespace {
// The keys are the contract with QML: a misspelt one reads there as undefined, without an error.
QVariantMap insetsMap(const theme::PageChrome::Insets& insets) {
    return {{QStringLiteral("top"), insets.top},
            {QStringLiteral("leading"), insets.leading},
            {QStringLiteral("bottom"), insets.bottom},
            {QStringLiteral("trailing"), insets.trailing}};
}
}  // namespace

QVariantMap PageChrome::headerPadding() const {
    return insetsMap(theme::PageChrome::sectionHeaderPadding);
}

QVariantMap PageChrome::selectAllRowPadding() const {
    return insetsMap(theme::PageChrome::selectAllRowPadding);
}

}  // namespace vantorel::kit
