/*
 * Builds the failure shown to the user from a failed or skipped item and answers what can be
 * offered for it. Both factories leave the detail empty, so explanation falls back to the sentence
 * for the reason until a caller sets one.
 */
#include "Services/Deletion/Report/CleanFailureItem.h"

#include "Services/PrivilegedHelper/MacOSInstallLeftovers.h"

namespace vantorel {

CleanFailureItem CleanFailureItem::fromFailed(const FailedDeletionItem& failed) {
    // The braces fill fields by position, so this list must follow the order in which the struct
    // declares them.
    return CleanFailureItem{failed.id,    failed.path, failed.displayName, failed.reason, failed.sizeBytes,
                            failed.route, {},          failed.refusedBy};
}

CleanFailureItem CleanFailureItem::fromSkipped(const SkippedDeletionItem& skipped) {
    return CleanFailureItem{
        skipped.id, skipped.path, skipped.displayName, CleanFailureReason::safetySkipped, 0, skipped.route, {}, {}};
}

std::string CleanFailureItem::explanation() const {
    return detail.empty() ? vantorel::explanation(reason, path, refusedBy) : detail;
}

bool CleanFailureItem::offersFinderRemoval() const {
    if (route.kind != DeletionRoute::Kind::lockedUninstall) return false;
    // needsAdministrator falls to the default and gets no Finder offer, while
    // needsAdministratorAccount does.
    switch (reason) {
    case CleanFailureReason::needsAdministratorAccount:
    case CleanFailureReason::inUse:
    case CleanFailureReason::moveInFinder:
    case CleanFailureReason::permissionDenied:
    case CleanFailureReason::unknown:
        return true;
    default:
        return false;
    }
}

bool CleanFailureItem::isMacOSInstallLeftover() const {
    return MacOSInstallLeftovers::isEntryPath(path, MacOSInstallLeftovers::root());
}

CleanFailureItem CleanFailureItem::replacingReason(CleanFailureReason newReason) const {
    CleanFailureItem copy = *this;
    copy.reason = newReason;
    return copy;
}

}  // namespace vantorel
