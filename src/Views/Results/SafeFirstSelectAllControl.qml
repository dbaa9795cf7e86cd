import QtQuick
import QtQuick.Controls.Basic as Basic
import Vantorel

// The select-all box of a result list and, when Check First rows wait
// beside selected safe ones, the link that adds them. The box shows the
// list's state (0 none, 1 mixed, 2 all) and never changes it itself: a
// click is reported and the list's new selection comes back as the state.
Row {
    id: control

    property string title
    property int selectionState: 0
    property bool isEnabled: true
    // Empty while no link is offered.
    property string linkTitle

    signal toggled()
    signal linkClicked()

    objectName: "selectAllSafe"
    spacing: 8
    height: Math.max(24, implicitHeight)

    ResultCheckBox {
        objectName: "selectAllSafe.box"
        anchors.verticalCenter: parent.verticalCenter
        tristate: true
        text: Strings.localized(control.title)
        enabled: control.isEnabled
        checkState: control.selectionState === 2 ? Qt.Checked
                                                 : control.selectionState === 1 ? Qt.PartiallyChecked : Qt.Unchecked
        onClicked: control.toggled()
    }

    // Fades in when offered and out when withdrawn; the title stays while
    // it fades out.
    Item {
        id: linkSlot

        property string shownTitle
        Binding on shownTitle {
            when: control.linkTitle !== ""
            value: control.linkTitle
        }

        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: link.implicitWidth
        implicitHeight: link.implicitHeight
        visible: opacity > 0
        opacity: control.linkTitle !== "" ? 1 : 0
        Behavior on opacity {
            enabled: !Motion.reduced
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }

        AppButton {
            id: link
            objectName: "selectAllSafe.checkFirstLink"
            role: ButtonRole.Quiet
            size: ButtonSize.Small
            widthRule: ButtonWidthRule.Fit
            text: linkSlot.shownTitle
            enabled: control.linkTitle !== ""
            onClicked: control.linkClicked()
            Basic.ToolTip.visible: hovered
            Basic.ToolTip.delay: 600
            Basic.ToolTip.text: Strings.localized("Check First items may hold something you'd miss. Look them over before cleaning.")
        }
    }
}
