import QtQuick
import Vantorel

// The label inside a header button: icon or activity indicator, title and
// an optional size in parentheses. When the action changes the text
// crossfades, the suffix slides away and the width follows the new natural
// width: it glides when the label narrows, and a wider label takes its
// width at once so its text is never clipped; the first width and every
// change under reduce motion are taken at once too.
Item {
    id: label

    // The action as the bar model describes it.
    property var action: ({})
    property color color: AppColors.textPrimary
    property font font: AppStyle.headline
    // Undefined until the first positive measurement.
    property var measuredWidth
    property bool animatesWidth: false

    implicitWidth: measuredWidth === undefined ? measure.implicitWidth : measuredWidth
    implicitHeight: measure.implicitHeight
    clip: true

    Accessible.role: Accessible.StaticText
    Accessible.name: action.accessibilityTitle || ""

    Behavior on implicitWidth {
        enabled: label.animatesWidth && !Motion.reduced
        // The glide of a well-damped spring, settled in about 0.4 seconds.
        NumberAnimation { duration: 380; easing.type: Easing.OutCubic }
    }

    component Content: Row {
        id: content
        property var action
        property color color
        property font font
        spacing: 8

        Item {
            id: iconSlot
            anchors.verticalCenter: parent.verticalCenter
            readonly property bool cleaning: !!content.action.isBusy && !!content.action.isCleaning
            readonly property bool scanning: !!content.action.isBusy && !content.action.isCleaning
            readonly property bool hasSymbol: !content.action.isBusy && !!content.action.systemImage
            visible: cleaning || scanning || hasSymbol
            width: cleaning ? 25 : 15
            height: 15

            Loader {
                anchors.fill: parent
                active: iconSlot.cleaning
                sourceComponent: SweepingActivity {}
            }
            Loader {
                anchors.fill: parent
                active: iconSlot.scanning
                sourceComponent: ScanningRing { symbol: "magnifyingglass"; compact: true }
            }
            Symbol {
                anchors.centerIn: parent
                visible: iconSlot.hasSymbol
                systemImage: content.action.systemImage || ""
                size: content.font.pixelSize
                color: content.color
            }
        }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0
            Text {
                objectName: "actionTitle"
                text: content.action.title || ""
                font: content.font
                color: content.color
                maximumLineCount: 1
            }
            Text {
                objectName: "actionSuffix"
                visible: !!content.action.hasSuffix
                text: " (" + (content.action.suffixText || "") + ")"
                font: AppStyle.numbers(content.font)
                color: content.color
                maximumLineCount: 1
            }
        }
    }

    // The hidden copy reports the natural width of the current content.
    Content {
        id: measure
        // Transparent rather than hidden: positioners leave hidden items out
        // of their size.
        opacity: 0
        Accessible.ignored: true
        action: label.action
        color: label.color
        font: label.font
        onImplicitWidthChanged: label.takeWidth(implicitWidth)
        Component.onCompleted: label.takeWidth(implicitWidth)
    }
    Content {
        id: visibleCopy
        objectName: "visibleContent"
        action: label.action
        color: label.color
        font: label.font
        anchors.verticalCenter: parent.verticalCenter

        Behavior on opacity {
            enabled: !Motion.reduced
            NumberAnimation { duration: 400; easing.type: Easing.InOutQuad }
        }
    }

    function takeWidth(reported) {
        const change = MorphingLabelRules.nextWidth(label.measuredWidth, reported, Motion.reduced);
        if (!change.apply)
            return;
        label.animatesWidth = change.animated;
        label.measuredWidth = change.width;
    }
}
