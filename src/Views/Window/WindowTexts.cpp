#include "Views/Window/WindowTexts.h"

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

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
    if (reported <= 0) return {};
    return {reported, current.has_value() && !reduceMotion};
}

QString accessibilityTitle(const QString& localizedTitle, std::optional<qint64> suffixBytes, int selectedCount) {
    QString selection;
    if (suffixBytes)
        selection = QString::fromStdString(formatBytes(*suffixBytes));
    else if (selectedCount >= 1)
        selection = QString::number(selectedCount);
    else
        return localizedTitle;
    return text("%1, %2 selected").arg(localizedTitle, selection);
}

}  // namespace MorphingLabel

}  // namespace vantorel::window
