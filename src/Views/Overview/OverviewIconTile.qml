import QtQuick
import Vantorel

// The 28-point tile at the start of every overview row. The first of these
// that is given is drawn: an image of the application's own (`imageSource`),
// the icon of an application or file (`appPath`, enlarged so the body of a
// standard icon fills the tile), the symbol on the tile's colour with its
// sheen and rim, or an empty dashed outline in the colour. Everything is
// clipped to the tile's rounded shape; the row's text speaks for it.
Item {
    id: tile

    property string symbol
    // qmllint disable type
    property color color: AppColors.chart.everythingElse
    // qmllint enable type
    property string imageSource
    property string appPath

    // What is drawn: "image", "appIcon", "symbol" or "outline".
    readonly property string shows: imageSource !== "" ? "image"
                                  : appPath !== "" ? "appIcon"
                                  : symbol !== "" ? "symbol" : "outline"
    readonly property real cornerRadius: 7.28

    implicitWidth: 28
    implicitHeight: 28
    Accessible.ignored: true

    // The image is drawn in a rounded frame of its own: the tile clips to
    // its shape by drawing only inside it.
    Image {
        objectName: "iconTile.image"
        anchors.fill: parent
        visible: tile.shows === "image"
        source: tile.shows === "image" ? tile.imageSource : ""
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        sourceSize.width: 56
        sourceSize.height: 56
    }
    InstalledAppIcon {
        objectName: "iconTile.appIcon"
        anchors.fill: parent
        visible: tile.shows === "appIcon"
        bundlePath: tile.shows === "appIcon" ? tile.appPath : ""
        showsGenericIcon: true
        // A standard application icon's body fills about 82 % of its canvas.
        iconScale: 1 / 0.82
        cornerRadius: tile.cornerRadius
    }

    Item {
        objectName: "iconTile.fill"
        anchors.fill: parent
        visible: tile.shows === "symbol"
        Rectangle {
            anchors.fill: parent
            radius: tile.cornerRadius
            color: tile.color
        }
        // The sheen: light from above, shade below.
        Rectangle {
            anchors.fill: parent
            radius: tile.cornerRadius
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.22) }
                GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: tile.cornerRadius
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0) }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.12) }
            }
        }
        Symbol {
            x: (parent.width - width) / 2
            y: (parent.height - height) / 2 + 0.5
            systemImage: tile.symbol
            size: 13
            font.weight: Font.Medium
            color: Qt.rgba(0, 0, 0, 0.18)
        }
        Symbol {
            objectName: "iconTile.glyph"
            anchors.centerIn: parent
            systemImage: tile.symbol
            size: 13
            font.weight: Font.Medium
            color: "white"
        }
        // The rim, over the glyph: white at the top to shade at the bottom.
        Canvas {
            objectName: "iconTile.rim"
            anchors.fill: parent
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d");
                ctx.reset();
                const rim = ctx.createLinearGradient(0, 0, 0, height);
                rim.addColorStop(0, Qt.rgba(1, 1, 1, 0.35));
                rim.addColorStop(1, Qt.rgba(0, 0, 0, 0.12));
                ctx.strokeStyle = rim;
                ctx.lineWidth = 0.5;
                const inset = 0.25, r = tile.cornerRadius - inset;
                ctx.beginPath();
                ctx.roundedRect(inset, inset, width - 2 * inset, height - 2 * inset, r, r);
                ctx.stroke();
            }
        }
    }

    Canvas {
        objectName: "iconTile.outline"
        anchors.fill: parent
        visible: tile.shows === "outline"
        readonly property color stroke: tile.color
        onStrokeChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            ctx.strokeStyle = stroke;
            ctx.lineWidth = 1.5;
            // Dashes of 3 points on, 2.5 off, in units of the line width.
            ctx.setLineDash([2, 1.6667]);
            const inset = 0.75, r = tile.cornerRadius - inset;
            ctx.beginPath();
            ctx.roundedRect(inset, inset, width - 2 * inset, height - 2 * inset, r, r);
            ctx.stroke();
        }
    }
}
