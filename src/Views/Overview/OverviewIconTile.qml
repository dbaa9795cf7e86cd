import QtQuick
import Vantorel

// The rounded tile at the start of every overview row: the symbol on the
// row's colour, or, without one, a dashed outline holding its place.
Item {
    id: tile

    property string symbol
    // qmllint disable type
    property color color: AppColors.chart.everythingElse
    // qmllint enable type

    implicitWidth: 32
    implicitHeight: 32

    Rectangle {
        objectName: "iconTile.fill"
        anchors.fill: parent
        radius: 7.28
        color: tile.color
        visible: tile.symbol !== ""
        Symbol {
            anchors.centerIn: parent
            systemImage: tile.symbol
            size: 14
            color: "white"
        }
    }
    Canvas {
        objectName: "iconTile.outline"
        anchors.fill: parent
        visible: tile.symbol === ""
        readonly property color stroke: AppColors.textTertiary
        onStrokeChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            ctx.strokeStyle = stroke;
            ctx.lineWidth = 1.5;
            // Dashes of 3 points on, 2.5 off, in units of the line width.
            ctx.setLineDash([2, 1.6667]);
            const inset = 0.75, r = 7.28;
            ctx.beginPath();
            ctx.roundedRect(inset, inset, width - 2 * inset, height - 2 * inset, r, r);
            ctx.stroke();
        }
    }
}
