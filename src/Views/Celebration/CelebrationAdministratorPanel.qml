import QtQuick
import Vantorel

// The administrator panel as the celebration shows it, wherever it stands:
// its items, the helper's state and both actions come from the controller.
NeedsAdministratorPanel {
    id: panel

    required property CelebrationController controller

    items: panel.controller.administratorItems
    isHelperEnabled: panel.controller.isHelperEnabled
    isHelperUnresponsive: panel.controller.isHelperUnresponsive
    needsApproval: panel.controller.helperNeedsApproval
    isWorking: panel.controller.administratorWorking
    onPrimaryAction: panel.controller.handleAdministratorAction()
    onRevealInFinder: panel.controller.revealAdministratorItemInFinder()
}
