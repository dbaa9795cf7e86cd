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
        primer.incubator = cardComponent.incubateObject(null, {}, Qt.Asynchronous)
        if (primer.incubator.status === Component.Loading)
            primer.incubator.onStatusChanged = status => primer.finish()
        else
            primer.finish()
    }

    function finish() {
        const card = primer.incubator ? primer.incubator.object : null
        primer.incubator = null
        if (card) {
            card.map.prepareTextStyles()
            card.destroy()
        }
        primer.isDone = true
    }

    Component.onCompleted: Qt.callLater(primer.begin)
}
