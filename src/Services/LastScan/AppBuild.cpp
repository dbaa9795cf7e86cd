#include "Services/LastScan/LastScanSnapshot.h"

// The stamp comes from the build (version and commit), so a file written by
// another build of the application is never taken for this one's.
#ifndef VANTOREL_APP_BUILD
#define VANTOREL_APP_BUILD ""
#endif

namespace vantorel {

std::string LastScanSnapshot::currentAppBuild() {
    constexpr std::string_view stamp = VANTOREL_APP_BUILD;
    return currentAppBuild(stamp.empty() ? std::nullopt : std::optional<std::string>(stamp));
}

}  // namespace vantorel
