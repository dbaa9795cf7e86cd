import QtQuick
import QtQuick.Layouts
import Vantorel

// One file in the keep-only-in-iCloud sheets: its name, its folder (with
// the cloud once only iCloud holds it), the reason it stayed, and its size.
Rectangle {
    id: card

    property string name
    property string location
    property string size
    property string detail
    property bool showsCloud: false

    implicitHeight: row.implicitHeight + 24
    radius: 14
    color: AppColors.surfaceCard
    border.width: 1
    border.color: AppColors.borderSubtle
    Accessible.role: Accessible.StaticText
    // qmllint disable type
    Accessible.name: [card.name, card.location, card.detail, card.size].filter(part => part !== "").join(", ")
    // qmllint enable type

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        Symbol {
            systemImage: "doc"
            size: 15
            color: AppColors.textSecondary
            Layout.preferredWidth: 20
            horizontalAlignment: Text.AlignHCenter
            Accessible.ignored: true
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Text {
                objectName: card.objectName + ".name"
                text: card.name
                font: AppStyle.rowTitle
                color: AppColors.textPrimary
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                Text {
                    objectName: card.objectName + ".location"
                    text: card.location
                    font: AppStyle.metadata
                    color: AppColors.textSecondary
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                }
                Symbol {
                    visible: card.showsCloud
                    systemImage: "icloud"
                    size: AppStyle.metadata.pixelSize
                    color: AppColors.textSecondary
                    Accessible.name: Strings.localized("In iCloud Drive")
                }
                Item { Layout.fillWidth: true }
            }
            Text {
                objectName: card.objectName + ".detail"
                visible: card.detail !== ""
                text: card.detail
                font: AppStyle.metadata
                color: AppColors.textSecondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }
        Item { Layout.minimumWidth: 8 }
        Text {
            objectName: card.objectName + ".size"
            visible: card.size !== ""
            text: card.size
            font: AppStyle.monospaced(AppStyle.numbers(AppStyle.metadataEmphasis))
            color: AppColors.textSecondary
        }
    }
}
