#include "Views/Window/WindowTexts.h"

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Views/Kit/ActionLabels.h"

namespace vantorel::window {

namespace {

QString text(const char* key) {
    return QString::fromStdString(localized(key));
}

}  // namespace

TrashSentence trashSentence(TrashStore::Access access, qint64 trashBytes) {
    using Kind = TrashSentence::Kind;
    switch (access) {
    case TrashStore::Access::measuring:
        return {Kind::measuring, {}, text("in Trash"), text("Measuring the Trash")};
    case TrashStore::Access::unreadable:
        return {Kind::unavailable, {}, text("Trash size unavailable"), text("Trash size unavailable")};
    case TrashStore::Access::readable:
        break;
    }
    if (trashBytes < 1) return {Kind::empty, {}, text("Trash is empty"), text("Trash is empty")};
    const auto size = QString::fromStdString(formatBytes(trashBytes));
    const auto tail = text(" in Trash");
    return {Kind::size, size, tail, size + tail};
}

namespace MorphingLabel {

WidthChange nextWidth(std::optional<double> current, double reported, bool reduceMotion) {
    if (!kit::ActionLabelText::acceptsMeasuredWidth(reported)) return {};
    // Growing glides would clip the new label while the width catches up,
    // so a label grows at once and glides only when it narrows.
    const bool narrows = current.has_value() && reported < *current;
    return {reported, narrows && !reduceMotion};
}

QString accessibilityTitle(const QString& localizedTitle, std::optional<qint64> suffixBytes, int selectedCount) {
    // A size is shown only with a selection, so the count decides.
    const auto title = localizedTitle.toStdString();
    return QString::fromStdString(kit::ActionLabelText::deleteAccessibilityTitle(
        title, title, suffixBytes ? std::max(selectedCount, 1) : selectedCount, suffixBytes));
}

}  // namespace MorphingLabel

}  // namespace vantorel::window
