#include "Models/InstalledApps.h"

#include "Utilities/StandardizedPath.h"

namespace vantorel {

std::string InstalledApp::id() const {
    return standardizedPath(bundleURL);
}

}  // namespace vantorel
