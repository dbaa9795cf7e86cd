/*
 * Picks where the application's files and settings live, asking TestHost before PlatformRoots so
 * that a test run gets its own folder and in-memory defaults.
 */
#include "Utilities/AppSupportFolder.h"

#include "Platform/PlatformRoots.h"
#include "Platform/UserDefaults.h"
#include "Utilities/TestHost.h"

namespace vantorel {

std::filesystem::path AppSupportFolder::url() {
    if (TestHost::isActive()) return TestHost::supportDirectory();
    return PlatformRoots::current().dataHome / "local.vantorel.app";
}

std::filesystem::path AppSupportFolder::handoffRoot() {
    if (TestHost::isActive()) return TestHost::supportDirectory() / "handoff";
    return PlatformRoots::current().dataHome / "Vantorel";
}

std::shared_ptr<UserDefaults> standardUserDefaults() {
    // The choice of store is made on the first call and shared by all callers afterwards, so the
    // test host must be active before then; the two folder functions ask again each time.
    static const std::shared_ptr<UserDefaults> defaults = []() -> std::shared_ptr<UserDefaults> {
        if (TestHost::isActive()) return std::make_shared<InMemoryUserDefaults>();
        return std::make_shared<FileUserDefaults>(PlatformRoots::current().configHome / "local.vantorel.app" /
                                                  "defaults.json");
    }();
    return defaults;
}

}  // namespace vantorel
