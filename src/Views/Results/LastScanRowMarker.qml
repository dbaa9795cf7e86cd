import QtQuick
import Vantorel

// The clock that stands where the check box would be on a row restored from
// the last scan.
Symbol {
    readonly property string help: Strings.localized("From the last scan. Brisklet is checking it again.")

    systemImage: "clock.arrow.circlepath"
    size: 11
    font.weight: Font.Medium
    color: AppColors.textTertiary
    width: 14
    Accessible.ignored: false
    Accessible.role: Accessible.StaticText
    Accessible.name: help
}
