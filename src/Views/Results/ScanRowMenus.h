#pragma once

#include <QString>
#include <QVariantList>
#include <vector>

#include "Utilities/FinderReveal.h"

namespace vantorel {

// A row's context menu as the QML menu reads it: each entry's title, kind
// ("action", "submenu" or "separator") and path ("2", or "2/0" inside a
// submenu), submenus with their own entries.
QVariantList scanRowMenuAsVariants(const std::vector<ScanRowMenuEntry>& entries, const QString& prefix = {});

// Runs the action at `path` in `entries`; a path that names no action does
// nothing.
void triggerScanRowMenuEntry(const std::vector<ScanRowMenuEntry>& entries, const QString& path);

}  // namespace vantorel
