#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <string>

class QQmlEngine;
class QJSEngine;

namespace vantorel::kit {

namespace ScanQueueLabels {
// What a scan step waiting in the queue shows: "Up next..." with three full
// stops, not an ellipsis character.
const std::string& queued();
}  // namespace ScanQueueLabels

// The texts of the delete button's label of a result list.
namespace ActionLabelText {

// What assistive technologies read for the delete label: the inactive title
// without a selection, else the active title with the selected size, or the
// count when the size is not known ("Clean Selected, 3 selected").
std::string deleteAccessibilityTitle(const std::string& inactiveTitle, const std::string& activeTitle,
                                     int selectedCount, std::optional<std::int64_t> selectedBytes);

// A measured text width the label's frame may follow; a collapsed measuring
// pass reports 0 and must not shrink the label to nothing.
constexpr bool acceptsMeasuredWidth(double width) {
    return width > 0;
}

}  // namespace ActionLabelText

// ActionLabelText for QML. Byte counts below 0 stand for "not known".
class ActionLabels : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString queued READ queued CONSTANT)

public:
    using QObject::QObject;
    static ActionLabels* create(QQmlEngine*, QJSEngine*) { return new ActionLabels; }

    QString queued() const;
    Q_INVOKABLE QString deleteAccessibilityTitle(const QString& inactiveTitle, const QString& activeTitle,
                                                 int selectedCount, double selectedBytes) const;
    Q_INVOKABLE QString formatBytes(double bytes) const;
    Q_INVOKABLE bool acceptsMeasuredWidth(double width) const { return ActionLabelText::acceptsMeasuredWidth(width); }
};

}  // namespace vantorel::kit
