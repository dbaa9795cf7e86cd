#include "Utilities/AppSupportFolder.h"

#include <cstdlib>

#include "Platform/PlatformRoots.h"
#include "Platform/UserDefaults.h"
#include "Utilities/TestHost.h"

namespace vantorel {
namespace {

std::filesystem::path xdgFolder(const char* variable, const char* fallbackBelowHome) {
    if (const char* value = std::getenv(variable); value && *value == '/') return value;
    return PlatformRoots::current().home / fallbackBelowHome;
}

}  // namespace

std::filesystem::path AppSupportFolder::url() {
    if (TestHost::isActive()) return TestHost::supportDirectory();
    return xdgFolder("XDG_DATA_HOME", ".local/share") / "local.vantorel.app";
}

std::filesystem::path AppSupportFolder::handoffRoot() {
    if (TestHost::isActive()) return TestHost::supportDirectory() / "handoff";
    return xdgFolder("XDG_DATA_HOME", ".local/share") / "Vantorel";
}

std::shared_ptr<UserDefaults> standardUserDefaults() {
    static const std::shared_ptr<UserDefaults> defaults = []() -> std::shared_ptr<UserDefaults> {
        if (TestHost::isActive()) return std::make_shared<InMemoryUserDefaults>();
        return std::make_shared<FileUserDefaults>(xdgFolder("XDG_CONFIG_HOME", ".config") / "local.vantorel.app" /
                                                  "defaults.json");
    }();
    return defaults;
}

}  // namespace vantorel
