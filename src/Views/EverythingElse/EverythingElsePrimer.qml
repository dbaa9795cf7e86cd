pragma ComponentBehavior: Bound

import QtQuick
import Vantorel

// What the Everything-else page's first show would otherwise do first in
// the process, done ahead in the window's idle time while the way in is on
// screen: a map card is made once, out of the window's items and with an
// empty page, so that its types, bindings and fonts are ready, the texts
// of the map and its panel are drawn once, and the card is let go. Nothing
// the page uses is made here: a page opened before this is done is made as
// it always was.
Item {
    id: primer

    // The preparation has been done.
    property bool isDone: false
    property var incubator: null
    // The card's parent, outside the window's items.
    readonly property Item holder: Item {}
    // Whether the primer still stands: a card that comes in after it is
    // gone is let go without it.
    property var liveness: ({ alive: true })

    visible: false

    Component {
        id: cardComponent
        EverythingElseNestedMap {
            width: 980
            page: EverythingElsePageModel {}
        }
    }

    function begin() {
        if (primer.isDone || primer.incubator)
            return
        // Made under an item of the primer's that no window holds: an item
        // is what the engine places a card in, and nothing draws it there.
        // It goes with the primer, so an application that quits while the
        // card is still being made leaves nothing behind.
        const incubator = cardComponent.incubateObject(primer.holder, {}, Qt.Asynchronous)
        const liveness = primer.liveness
        primer.incubator = incubator
        const done = () => {
            const card = incubator.object
            if (card) {
                card.map.prepareTextStyles()
                card.destroy()
            }
            if (liveness.alive)
                primer.finish()
        }
        if (incubator.status === Component.Loading)
            incubator.onStatusChanged = status => done()
        else
            done()
    }

    function finish() {
        primer.incubator = null
        primer.isDone = true
    }

    // Begun once the window has had its turn, not while it is being made.
    Timer {
        interval: 0
        running: true
        onTriggered: primer.begin()
    }
    Component.onDestruction: primer.liveness.alive = false
}
