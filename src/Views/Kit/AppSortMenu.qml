import QtQuick
import Vantorel

// The sort button of result lists: a dropdown over the five sort orders,
// showing the current one by its short name. `selection` holds the order's
// raw value ("sizeDesc", ...); choosing an order writes it there.
AppDropdown {
    id: menu

    selection: "sizeDesc"
    options: SortOptions.all
    optionLabel: function (option) { return SortOptions.displayName(option) }
    onSelected: option => menu.selection = option

    Accessible.role: Accessible.ComboBox
    Accessible.name: Strings.localizedWith("Sort by %@", SortOptions.displayName(menu.selection))

    trigger: AppButton {
        role: ButtonRole.Secondary
        size: ButtonSize.Regular
        widthRule: ButtonWidthRule.Fit
        systemImage: "arrow.up.arrow.down"
        text: SortOptions.shortDisplayName(menu.selection)
        Accessible.ignored: true
    }
}
