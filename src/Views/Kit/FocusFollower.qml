import QtQuick
import Vantorel

// Keeps the item with the keyboard focus in sight inside `flickable`: Tab
// onto a control below the fold scrolls it into view, as a desktop page
// does; a focused item already in sight moves nothing.
Item {
    id: follower

    required property Flickable flickable
    // Room kept between the item and the viewport's edge.
    property real margin: 12

    visible: false

    function reveal(item: Item) {
        const content = follower.flickable.contentItem
        let up = item
        while (up && up !== content)
            up = up.parent
        if (!up)
            return
        const rect = item.mapToItem(content, 0, 0, item.width, item.height)
        const top = follower.flickable.contentY
        const viewport = follower.flickable.height
        let target = top
        if (rect.y - margin < top)
            target = rect.y - margin
        else if (rect.y + rect.height + margin > top + viewport)
            target = Math.min(rect.y - margin, rect.y + rect.height + margin - viewport)
        const lowest = follower.flickable.originY
        const highest = lowest + Math.max(0, follower.flickable.contentHeight - viewport)
        follower.flickable.contentY = Math.max(lowest, Math.min(target, highest))
    }

    Connections {
        target: follower.Window.window
        function onActiveFocusItemChanged() {
            const item = follower.Window.window ? follower.Window.window.activeFocusItem : null
            if (item)
                follower.reveal(item)
        }
    }
}
