import QtQuick
import Vantorel

// The label of a result list's delete button: the inactive title without a
// selection, else the active title followed by the selected size in
// parentheses when it is known. The text area springs to the width of its
// new text and clips at its leading edge, so the suffix slides in and out.
// Read as one element ("Clean Selected, 1.2 GB selected").
Row {
    id: label

    property string inactiveTitle
    property string activeTitle
    property int selectedCount: 0
    // -1 while the size is not known.
    property real selectedBytes: -1
    property string systemImage
    property color color: AppColors.textPrimary
    property font font: AppStyle.headline

    readonly property bool hasSelection: selectedCount >= 1
    readonly property bool showsSuffix: hasSelection && selectedBytes >= 0
    readonly property string suffixFigures: showsSuffix ? ActionLabels.formatBytes(selectedBytes) : ""
    readonly property string shownTitle: Strings.localized(hasSelection ? activeTitle : inactiveTitle)
    readonly property string accessibilityTitle:
        ActionLabels.deleteAccessibilityTitle(inactiveTitle, activeTitle, selectedCount, selectedBytes)
    // The last accepted measurement of the text; -1 before the first.
    property real measuredTextWidth: -1

    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: accessibilityTitle

    Symbol {
        systemImage: label.systemImage
        size: label.font.pixelSize
        color: label.color
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: true
    }

    Item {
        id: textArea
        objectName: "textArea"
        // Only the accepted measurement: reading the natural width here as
        // well would run its change handler, which sets the measurement,
        // inside this binding's first evaluation (a binding loop).
        implicitWidth: Math.max(0, label.measuredTextWidth)
        implicitHeight: visibleText.implicitHeight
        clip: true
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: true

        Behavior on implicitWidth {
            enabled: !Motion.reduced
            SpringNumberAnimation { response: 0.38; dampingFraction: 0.92 }
        }

        Row {
            id: visibleText
            Text {
                text: label.shownTitle
                font: label.font
                color: label.color
                Behavior on text {
                    enabled: !Motion.reduced
                    SequentialAnimation {
                        NumberAnimation { target: visibleText; property: "opacity"; to: 0; duration: 125 }
                        PropertyAction {}
                        NumberAnimation { target: visibleText; property: "opacity"; to: 1; duration: 125 }
                    }
                }
            }
            Row {
                objectName: "suffix"
                visible: label.showsSuffix
                Text { text: Strings.localized(" ("); font: label.font; color: label.color }
                RollingText {
                    duration: 500
                    value: label.suffixFigures
                    font: AppStyle.numbers(label.font)
                    color: label.color
                }
                Text { text: Strings.localized(")"); font: label.font; color: label.color }
            }
        }
    }

    // The natural width of the text, measured without drawing it.
    TextMetrics { id: titleMetrics; font: label.font; text: label.shownTitle }
    TextMetrics { id: openMetrics; font: label.font; text: Strings.localized(" (") }
    TextMetrics { id: sizeMetrics; font: AppStyle.numbers(label.font); text: label.suffixFigures }
    TextMetrics { id: closeMetrics; font: label.font; text: Strings.localized(")") }
    readonly property real naturalTextWidth: titleMetrics.advanceWidth
        + (showsSuffix ? openMetrics.advanceWidth + sizeMetrics.advanceWidth + closeMetrics.advanceWidth : 0)
    onNaturalTextWidthChanged: takeMeasurement(naturalTextWidth)
    Component.onCompleted: takeMeasurement(naturalTextWidth)

    function takeMeasurement(width) {
        if (ActionLabels.acceptsMeasuredWidth(width)) measuredTextWidth = width
    }
}
