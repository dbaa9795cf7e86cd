#pragma once

namespace vantorel {

// Whether scans may read the privacy-protected places of the home folder:
// `limited` without Full Disk Access, `full` with it.
enum class ScanAccess { limited, full };

// Asks the Full Disk Access probe afresh on every call.
ScanAccess currentScanAccess();

}  // namespace vantorel
