import QtQuick
import Vantorel

// Unbound on purpose: Qt 6.4 cannot load an inline component bound to its
// file into a Loader.

// The bolt of a fast cleanup. Each new `flashToken` of 1 or more snaps it
// back to rest and, 70 ms later, charges it (accent colour, turned and
// grown, on a spring) with a pair of echo rings; it then stays charged. A
// token arriving within those 70 ms replaces the pending charge, so two
// quick tokens play one flash. With reduced motion the bolt turns to the
// accent colour at once, without spring, snap or rings.
Item {
    id: anchor

    property int flashToken: 0
    property bool isEnergized: false
    property int lastSeenToken: 0
    property int echoGeneration: 0

    readonly property color flashColor: AppColors.accentCelebrate
    readonly property real chargeResponse: 0.58
    readonly property real chargeDamping: 0.62

    implicitWidth: bolt.implicitWidth
    implicitHeight: bolt.implicitHeight

    function reactToToken(token) {
        if (token < 1 || token === lastSeenToken)
            return
        lastSeenToken = token
        chargeTimer.stop()
        if (Motion.reduced) {
            isEnergized = true
            return
        }
        springs.enabled = false
        isEnergized = false
        springs.enabled = true
        chargeTimer.start()
    }

    Component.onCompleted: reactToToken(flashToken)
    onFlashTokenChanged: reactToToken(flashToken)

    Timer {
        id: chargeTimer
        interval: 70
        onTriggered: {
            anchor.echoGeneration += 1
            anchor.isEnergized = true
        }
    }

    // The spring animates charging only; the snap back to rest is instant.
    QtObject {
        id: springs
        property bool enabled: true
    }

    Loader {
        objectName: "echoRings"
        anchors.centerIn: parent
        active: anchor.echoGeneration >= 1 && !Motion.reduced
        sourceComponent: CompletionBoltEchoRings {
            // qmllint disable unqualified
            color: anchor.flashColor
            generation: anchor.echoGeneration
            // qmllint enable unqualified
        }
    }

    Item {
        id: bolt
        anchors.centerIn: parent
        implicitWidth: restSymbol.implicitWidth
        implicitHeight: restSymbol.implicitHeight
        width: implicitWidth
        height: implicitHeight
        scale: anchor.isEnergized ? 1.12 : 1.0
        rotation: anchor.isEnergized ? 14 : -12

        Behavior on scale {
            enabled: springs.enabled && !Motion.reduced
            SpringNumberAnimation { response: anchor.chargeResponse; dampingFraction: anchor.chargeDamping }
        }
        Behavior on rotation {
            enabled: springs.enabled && !Motion.reduced
            SpringNumberAnimation { response: anchor.chargeResponse; dampingFraction: anchor.chargeDamping }
        }

        Symbol {
            id: restSymbol
            anchors.centerIn: parent
            systemImage: "bolt.fill"
            size: AppStyle.metadata.pixelSize
            color: AppColors.textTertiary
            opacity: anchor.isEnergized ? 0 : 1
            Behavior on opacity {
                enabled: springs.enabled && !Motion.reduced
                SpringNumberAnimation { response: anchor.chargeResponse; dampingFraction: anchor.chargeDamping }
            }
        }
        Symbol {
            objectName: "chargedBolt"
            anchors.centerIn: parent
            systemImage: "bolt.fill"
            size: AppStyle.metadata.pixelSize
            color: anchor.flashColor
            opacity: anchor.isEnergized ? 1 : 0
            Behavior on opacity {
                enabled: springs.enabled && !Motion.reduced
                SpringNumberAnimation { response: anchor.chargeResponse; dampingFraction: anchor.chargeDamping }
            }
        }
    }
}
