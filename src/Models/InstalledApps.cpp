/*
 * Derives ids from the current fields on each call; an entry without suite or apps gets an empty
 * id.
 */
#include "Models/InstalledApps.h"

#include "Utilities/StandardizedPath.h"

namespace vantorel {

std::string InstalledApp::id() const {
    return standardizedPath(bundleURL);
}

std::string AppListEntry::id() const {
    if (group) return "group:" + group->id;
    return apps.empty() ? std::string() : apps.front().id();
}

}  // namespace vantorel
