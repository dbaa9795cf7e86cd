import QtQuick

// The empty last row of a result list, so the last card does not sit on
// the window's bottom edge.
Item {
    implicitHeight: 24
    Accessible.ignored: true
}
