import QtQuick
import QtQuick.Controls.Basic as Basic
import Vantorel

// The search box of list screens: a capsule with a magnifying glass, a
// clear button while there is text and an accent outline while focused.
// The owner holds the text (`query`) and does the filtering. The field
// offers its window's Find command (Ctrl+F): focus it and select all of its
// text. Escape clears the text, and on an empty field ends editing; a press
// anywhere else in the window ends editing too.
Rectangle {
    id: field

    property string query
    property string prompt
    property string accessibilityLabel
    property alias isFocused: input.activeFocus
    readonly property bool hasText: query !== ""
    property bool selectsAllOnFocus: false

    implicitWidth: 220
    implicitHeight: input.implicitHeight + 12
    radius: height / 2
    color: AppColors.fillSecondary
    border.width: 1
    border.color: input.activeFocus ? AppColors.actionPrimary : AppColors.borderSubtle

    Behavior on border.color {
        enabled: !Motion.reduced
        ColorAnimation { duration: 150; easing.type: Easing.InOutQuad }
    }

    // Runs the Find command on this field.
    function find() {
        if (input.activeFocus) {
            selectAllInEditor()
        } else {
            selectsAllOnFocus = true
            input.forceActiveFocus(Qt.ShortcutFocusReason)
        }
    }
    // After the focus change of this turn has taken effect.
    function selectAllInEditor() { selectAllLater.restart() }
    Timer {
        id: selectAllLater
        interval: 0
        onTriggered: input.selectAll()
    }

    function publishFindAction() {
        if (Window.window) FindActions.publish(Window.window, field, field.find)
    }
    Window.onWindowChanged: publishFindAction()
    Component.onCompleted: publishFindAction()
    Component.onDestruction: FindActions.withdraw(field)

    OutsideClickMonitor {
        id: outsideClicks
        editor: input
        active: input.activeFocus
        onOutsidePress: input.focus = false
    }

    // A press anywhere on the capsule focuses the field.
    TapHandler { onTapped: input.forceActiveFocus(Qt.MouseFocusReason) }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 6

        Symbol {
            systemImage: "magnifyingglass"
            size: 11
            width: 14
            height: 14
            color: AppColors.textSecondary
            anchors.verticalCenter: parent.verticalCenter
        }

        Basic.TextField {
            id: input
            objectName: "input"
            width: parent.width - 14 - 6 - (clearButton.visible ? clearButton.width + 6 : 0)
            anchors.verticalCenter: parent.verticalCenter
            padding: 0
            background: null
            placeholderText: Strings.localized(field.prompt)
            placeholderTextColor: AppColors.textTertiary
            font: AppStyle.body
            color: AppColors.textPrimary
            selectionColor: AppColors.actionPrimary
            text: field.query
            onTextEdited: field.query = text
            Accessible.name: Strings.localized(field.accessibilityLabel)

            onActiveFocusChanged: {
                if (activeFocus && field.selectsAllOnFocus) field.selectAllInEditor()
                field.selectsAllOnFocus = false
            }
            Keys.onEscapePressed: event => {
                if (field.hasText) field.query = ""
                else input.focus = false
                event.accepted = true
            }
        }

        Basic.AbstractButton {
            id: clearButton
            objectName: "clearButton"
            visible: opacity > 0
            opacity: field.hasText ? 1 : 0
            width: 14
            height: 14
            anchors.verticalCenter: parent.verticalCenter
            focusPolicy: Qt.NoFocus
            Accessible.name: Strings.localized("Clear search")
            Basic.ToolTip.visible: hovered
            Basic.ToolTip.text: Strings.localized("Clear search")
            contentItem: Symbol {
                systemImage: "xmark.circle.fill"
                size: 11
                color: AppColors.textTertiary
            }
            onClicked: {
                field.query = ""
                input.forceActiveFocus(Qt.MouseFocusReason)
            }
            Behavior on opacity {
                enabled: !Motion.reduced
                NumberAnimation { duration: 150; easing.type: Easing.InOutQuad }
            }
        }
    }
}
