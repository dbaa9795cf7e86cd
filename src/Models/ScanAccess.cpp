/*
 * Maps the result of a fresh permission probe to an access level.
 */
#include "Models/ScanAccess.h"

#include "Utilities/PermissionChecker.h"

namespace vantorel {

ScanAccess currentScanAccess() {
    return PermissionChecker().hasFullDiskAccess() ? ScanAccess::full : ScanAccess::limited;
}

}  // namespace vantorel
