import QtQuick
import QtQuick.Templates as T
import Vantorel

// The invitation to scan everything: the application's floating icon, or
// the radar while a scan runs, beside the page's pitch, over the round
// Scan button.
Item {
    id: hero

    required property OverviewViewModel viewModel

    readonly property bool scanning: viewModel.isScanning
    readonly property var backdrop: AppColors.vizUvodBackdrop
    readonly property bool sideBySide: width - 56 >= artwork.width + 28 + 255

    objectName: "overview.scanHero"
    implicitHeight: content.implicitHeight + 56

    Rectangle {
        anchors.fill: parent
        radius: 28
        gradient: Gradient {
            GradientStop { position: 0; color: hero.backdrop.stops[0].color }
            GradientStop { position: 0.5; color: hero.backdrop.stops[1].color }
            GradientStop { position: 1; color: hero.backdrop.stops[2].color }
        }
        border.color: Qt.rgba(1, 1, 1, 0.13)
        border.width: 1
    }

    Column {
        id: content
        anchors.centerIn: parent
        width: parent.width - 56
        spacing: 17

        Flow {
            id: pitch
            anchors.horizontalCenter: parent.horizontalCenter
            width: hero.sideBySide ? artwork.width + 28 + copy.width : Math.max(artwork.width, copy.width)
            spacing: hero.sideBySide ? 28 : 18

            Item {
                id: artwork
                width: 218
                height: 190
                x: hero.sideBySide ? 0 : (pitch.width - width) / 2
                Accessible.ignored: true

                Canvas {
                    // The pink glow behind the artwork.
                    anchors.centerIn: parent
                    width: 230
                    height: 230
                    onPaint: {
                        const ctx = getContext("2d");
                        ctx.reset();
                        const glow = ctx.createRadialGradient(115, 115, 20, 115, 115, 115);
                        glow.addColorStop(0, Qt.rgba(1.0, 0.16, 0.75, 0.76));
                        glow.addColorStop(0.5, Qt.rgba(0.69, 0.32, 0.87, 0.28));
                        glow.addColorStop(1, Qt.rgba(0.69, 0.32, 0.87, 0));
                        ctx.fillStyle = glow;
                        ctx.fillRect(0, 0, width, height);
                    }
                }
                ScanRadar {
                    objectName: "overview.radar"
                    anchors.centerIn: parent
                    width: 166
                    height: 166
                    visible: hero.scanning
                    isScanning: hero.scanning
                    symbols: ["app.fill", "folder.fill", "doc.fill", "shippingbox.fill", "internaldrive.fill", "terminal.fill"]
                    appPaths: hero.viewModel.radarApps
                }
                Item {
                    id: floating
                    anchors.centerIn: parent
                    width: 165
                    height: 165
                    visible: !hero.scanning
                    property real clock: Date.now() / 1000
                    transform: Translate {
                        objectName: "overview.heroIconOffset"
                        y: Motion.reduced ? 0 : 6 * Math.sin(1.7 * floating.clock)
                    }
                    // A gentle drift needs no more than 24 frames a second.
                    Timer {
                        interval: 42
                        repeat: true
                        running: floating.visible && !Motion.reduced && floating.Window.visibility !== Window.Minimized
                        onTriggered: floating.clock = Date.now() / 1000
                    }
                    // A soft shadow 10 points below the icon.
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: parent.height - 14
                        width: parent.width * 0.7
                        height: 18
                        radius: 9
                        color: Qt.rgba(0, 0, 0, 0.18)
                    }
                    ApplicationIcon {
                        id: icon
                        objectName: "overview.heroIcon"
                        anchors.fill: parent
                        cornerRadius: 0
                    }
                }
            }

            Column {
                id: copy
                width: 255
                spacing: 12
                Text {
                    width: parent.width
                    text: Strings.localized("Viz Uvod")
                    font.pixelSize: 39
                    font.weight: Font.DemiBold
                    color: "white"
                    Accessible.role: Accessible.Heading
                }
                Text {
                    width: parent.width
                    text: Strings.localized("A quick scan for the things that take up space on your Mac.")
                    font.pixelSize: 15
                    lineHeight: 1.1
                    color: "white"
                    wrapMode: Text.WordWrap
                }
                Repeater {
                    model: [
                        {symbol: "sparkles", text: "App and developer caches"},
                        {symbol: "doc.on.doc", text: "Large files and duplicates"},
                        {symbol: "shippingbox", text: "Apps and leftovers"}
                    ]
                    Row {
                        required property var modelData
                        spacing: 8
                        Symbol {
                            anchors.verticalCenter: parent.verticalCenter
                            systemImage: parent.modelData.symbol
                            size: AppStyle.callout.pixelSize > 0 ? AppStyle.callout.pixelSize : 13
                            color: "white"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: Strings.localized(parent.modelData.text)
                            font.family: AppStyle.callout.family
                            font.pixelSize: AppStyle.callout.pixelSize > 0 ? AppStyle.callout.pixelSize : 13
                            font.weight: Font.Medium
                            color: "white"
                        }
                    }
                }
            }
        }

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 86
            height: 86

            // The pink glow around the button.
            Repeater {
                model: 4
                Rectangle {
                    required property int index
                    anchors.centerIn: parent
                    width: 86 + (index + 1) * 8
                    height: width
                    radius: width / 2
                    color: Qt.rgba(1, 0.18, 0.33, 0.64 / (index + 3))
                }
            }
            T.AbstractButton {
                id: scanButton
                objectName: "overview.scanButton"
                anchors.fill: parent
                enabled: !hero.scanning
                Accessible.name: hero.scanning ? Strings.localized("Scanning") : Strings.localized("Scan Everything")
                Accessible.description: Strings.localized("Scans supported categories without removing files")
                onClicked: hero.viewModel.scanEverything()
                FocusRing {
                    owner: scanButton
                    cornerRadius: 43
                }
                background: Rectangle {
                    radius: 43
                    border.color: Qt.rgba(1, 1, 1, 0.7)
                    border.width: 1
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Qt.rgba(0.72, 0.12, 0.66, 1) }
                        GradientStop { position: 1; color: Qt.rgba(0.29, 0.12, 0.59, 1) }
                    }
                }
                contentItem: Column {
                    spacing: 4
                    topPadding: (scanButton.height - implicitHeight) / 2 + 4
                    Symbol {
                        anchors.horizontalCenter: parent.horizontalCenter
                        systemImage: hero.scanning ? "waveform.path" : "sparkle.magnifyingglass"
                        size: 17
                        color: "white"
                    }
                    Text {
                        objectName: "overview.scanButton.title"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: hero.scanning ? Strings.localized("Scanning…") : Strings.localized("Scan")
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: "white"
                    }
                }
            }
        }
    }
}
