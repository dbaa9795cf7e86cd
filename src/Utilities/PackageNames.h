#pragma once

#include <string_view>

namespace vantorel::PackageNames {

// Folders the Mac presents as single items: bundles and document packages
// (".app", ".framework", ".photoslibrary", ...), by extension, letter case
// ignored.
bool isBundleName(std::string_view name);

// A bundle as above, or a folder the large-file scan measures as one item:
// virtual machines ("pvm", "utm", "vmwarevm"), media libraries and compiled
// model bundles ("mlmodelc", "mlpackage").
bool isPackageName(std::string_view name);

}  // namespace vantorel::PackageNames
