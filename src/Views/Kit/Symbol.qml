import QtQuick
import Vantorel

// A symbol of the interface by its platform symbol name ("checkmark.circle.fill"),
// drawn as a glyph of the icon font. `size` is the point size of the text it
// stands beside; the glyph is drawn a little larger so it reads at that size.
Text {
    id: root

    property string systemImage
    property real size: 13

    text: Symbols.glyph(systemImage)
    font.family: Symbols.fontFamily
    font.pixelSize: Math.round(size * 1.2)
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
