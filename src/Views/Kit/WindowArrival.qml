import QtQuick

// Tells once that the page holding it reached the window: at once for a
// page built where it shows, at its showing for one built ahead of the
// click. What a page starts on appearing (a scan, a read, its entrance)
// waits for this, never for the page's creation.
Item {
    id: arrival

    signal arrived
    property bool hasArrived: false
    // A page put in a window while it is being made has not set its
    // properties yet: it arrives once made.
    property bool isMade: false

    visible: false

    function check() {
        if (arrival.hasArrived || !arrival.isMade || !arrival.Window.window) return;
        arrival.hasArrived = true;
        arrival.arrived();
    }
    Window.onWindowChanged: check()
    Component.onCompleted: {
        arrival.isMade = true;
        check();
    }
}
