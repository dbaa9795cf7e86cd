import QtQuick
import QtQuick.Controls.Basic as Basic
import Vantorel

// The cloud beside a file that syncs with iCloud: trashing it also removes
// it from the user's other devices, which its help says.
Symbol {
    id: mark

    systemImage: "icloud"
    size: AppStyle.metadata.pixelSize
    color: AppColors.textSecondary
    Accessible.name: Strings.localized("Syncs with iCloud")

    HoverHandler { id: hover }
    Basic.ToolTip.visible: hover.hovered
    Basic.ToolTip.delay: 600
    Basic.ToolTip.text: Strings.localized("Syncs with iCloud. Trashing it also removes it from your other devices.")
}
