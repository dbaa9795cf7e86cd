#include "Views/Kit/PageChrome.h"

#include "Theme/PageChrome.h"

namespace vantorel::kit {

namespace {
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

double PageChrome::headerReserve(bool includesSubtitle) const {
    return theme::PageChrome::headerReserve(includesSubtitle);
}

double PageChrome::nextScrollEdgeProgress(double current, double offset) const {
    return theme::PageChrome::nextScrollEdgeProgress(current, offset).value_or(current);
}

double PageChrome::scrollEdgeOpacity(double progress) const {
    return theme::PageChrome::scrollEdgeOpacity(progress);
}

}  // namespace vantorel::kit
