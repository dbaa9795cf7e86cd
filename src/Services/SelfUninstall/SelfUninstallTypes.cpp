/*
 * Gives each background part its fixed name through a switch without a default case, and an empty
 * view for a value that matches no enumerator.
 */
#include "Services/SelfUninstall/SelfUninstallTypes.h"

namespace vantorel {

std::string_view rawValue(SelfUninstallPart part) {
    switch (part) {
    case SelfUninstallPart::deletedAppsWatcher:
        return "deletedAppsWatcher";
    case SelfUninstallPart::adminHelper:
        return "adminHelper";
    case SelfUninstallPart::finderService:
        return "finderService";
    case SelfUninstallPart::cleanupReminder:
        return "cleanupReminder";
    case SelfUninstallPart::loginItem:
        return "loginItem";
    }
    return {};
}

}  // namespace vantorel
