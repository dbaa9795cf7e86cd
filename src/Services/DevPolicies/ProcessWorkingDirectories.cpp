#include "Services/DevPolicies/ProcessWorkingDirectories.h"

#include "Platform/RunningApps.h"

namespace vantorel::ProcessWorkingDirectories {

std::optional<std::string> executablePath(int32_t pid) {
    return RunningApps::shared()->executablePath(pid);
}

}  // namespace vantorel::ProcessWorkingDirectories
