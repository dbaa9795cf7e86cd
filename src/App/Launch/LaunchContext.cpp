/*
 * Recognises a login-item launch by an exact match of its flag and remembers the answer for the
 * process.
 */
#include "App/Launch/LaunchContext.h"

#include <algorithm>

namespace vantorel {

LaunchContext& LaunchContext::shared() {
    static LaunchContext context;
    return context;
}

bool LaunchContext::isLoginItemLaunch(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), loginItemFlag) != arguments.end();
}

void LaunchContext::captureLaunchKind(const std::optional<std::vector<std::string>>& arguments) {
    // Only true is final: a cached false can still be replaced by a later call.
    if (cached_ == true || !arguments) return;
    cached_ = isLoginItemLaunch(*arguments);
}

}  // namespace vantorel
