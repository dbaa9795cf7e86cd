import QtQuick
import Vantorel

// A row of segments: one small capsule per choice, the stored one filled.
// A stored value that is none of the choices fills none.
Flow {
    id: segments

    // Maps with "title" and "value".
    property var choices: []
    property var selected
    // Object names are this prefix and the choice's value.
    property string namePrefix

    signal picked(var value)

    spacing: 6

    Repeater {
        model: segments.choices
        // The delegates read the row's settings through its id.
        // qmllint disable unqualified
        delegate: AppButton {
            required property var modelData
            objectName: segments.namePrefix + modelData.value
            text: modelData.title
            size: ButtonSize.Small
            checked: modelData.value === segments.selected
            role: checked ? ButtonRole.Primary : ButtonRole.Secondary
            Accessible.role: Accessible.RadioButton
            Accessible.checked: checked
            onClicked: segments.picked(modelData.value)
        }
        // qmllint enable unqualified
    }
}
