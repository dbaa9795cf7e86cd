/*
 * Builds the localized texts for queued scan steps and the delete button; the ActionLabels methods
 * convert between QML's types and the standard ones and leave the wording to the free functions.
 */
#include "Views/Kit/ActionLabels.h"

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel::kit {

namespace ScanQueueLabels {
const std::string& queued() {
    // Looked up on the first call and then kept, which fits the CONSTANT property that reads it.
    static const std::string text = localized("Up next...");
    return text;
}
}  // namespace ScanQueueLabels

namespace ActionLabelText {

std::string deleteAccessibilityTitle(const std::string& inactiveTitle, const std::string& activeTitle,
                                     int selectedCount, std::optional<std::int64_t> selectedBytes) {
    // Checked before the size, so a count of 0 gives the inactive title whatever the byte value.
    if (selectedCount < 1) return localized(inactiveTitle);
    if (selectedBytes)
        return formatLocalized("%@, %@ selected", {localized(activeTitle), vantorel::formatBytes(*selectedBytes)});
    return formatLocalized("%@, %lld selected", {localized(activeTitle), static_cast<long long>(selectedCount)});
}

}  // namespace ActionLabelText

QString ActionLabels::queued() const {
    return QString::fromStdString(ScanQueueLabels::queued());
}

QString ActionLabels::deleteAccessibilityTitle(const QString& inactiveTitle, const QString& activeTitle,
                                               int selectedCount, double selectedBytes) const {
    // -1 becomes "not known" and leads to the count wording, while 0 is a known size and is shown
    // as one.
    const auto bytes = selectedBytes >= 0 ? std::optional<std::int64_t>(std::int64_t(selectedBytes)) : std::nullopt;
    return QString::fromStdString(ActionLabelText::deleteAccessibilityTitle(
        inactiveTitle.toStdString(), activeTitle.toStdString(), selectedCount, bytes));
}

QString ActionLabels::formatBytes(double bytes) const {
    // The fraction is dropped: 1536.9 is formatted as 1536.
    return QString::fromStdString(vantorel::formatBytes(std::int64_t(bytes)));
}

}  // namespace vantorel::kit
