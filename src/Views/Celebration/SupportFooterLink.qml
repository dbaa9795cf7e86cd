import QtQuick
import Vantorel

// A footer line whose last words link to the maker's support page. The click
// is reported, never opened here: the owner records it and opens the page.
Text {
    id: footerLink

    property string prefix
    property string linkText
    property bool linkOpened: false

    signal openLink()

    function escaped(value) {
        return value.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }

    textFormat: linkOpened ? Text.PlainText : Text.StyledText
    text: linkOpened ? Strings.localized("Thanks, that means a lot.")
                     : escaped(prefix) + "<a href=\"support\">" + escaped(linkText) + "</a>"
    linkColor: AppColors.textSecondary
    font: AppStyle.callout
    color: AppColors.textTertiary
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.WordWrap
    onLinkActivated: footerLink.openLink()

    HoverHandler {
        cursorShape: footerLink.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
