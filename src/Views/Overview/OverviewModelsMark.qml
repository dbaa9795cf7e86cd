import QtQuick
import QtQuick.Shapes

// The models row's own mark: a four-pointed spark over a small one, drawn
// from SVG path data in the tile's colour. No vendor artwork.
Shape {
    id: mark

    property color color: "white"

    implicitWidth: 16
    implicitHeight: 16

    ShapePath {
        strokeWidth: 0
        strokeColor: "transparent"
        fillColor: mark.color
        scale: Qt.size(mark.width / 16, mark.height / 16)
        PathSvg {
            path: "M 7 1 C 7.6 4.6 8.4 5.4 12 6 C 8.4 6.6 7.6 7.4 7 11 C 6.4 7.4 5.6 6.6 2 6 C 5.6 5.4 6.4 4.6 7 1 Z "
                  + "M 12.5 9.5 C 12.8 11.2 13.3 11.7 15 12 C 13.3 12.3 12.8 12.8 12.5 14.5 "
                  + "C 12.2 12.8 11.7 12.3 10 12 C 11.7 11.7 12.2 11.2 12.5 9.5 Z"
        }
    }
}
