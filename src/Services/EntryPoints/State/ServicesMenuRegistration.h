#pragma once

#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Services/ShellServices/ShellServices.h"
#include "Utilities/TestHost.h"

namespace vantorel {

class UserDefaults;

// The file-manager action's registration, brought up to date once after
// each new build of the application, so that an updated copy's entries
// start the executable now installed.
namespace ServicesMenuRegistration {

inline constexpr const char* registeredBuildKey = "servicesRegisteredForBuild";

// The running application's bundle and its information dictionary (an
// empty object when there is none).
std::filesystem::path mainBundle();
nlohmann::json mainBundleInfo();

// "<short version> (<build>)"; a missing or non-text value reads "0".
std::string build(const nlohmann::json& info);
std::string currentBuild();

bool shouldRefresh(const std::optional<std::string>& recorded, const std::string& current);

// Under a test host nothing happens; otherwise, when the recorded build
// differs from `build`, `updateServices` runs and `build` is recorded.
void refreshIfNeeded(UserDefaults& defaults, const std::string& build, const std::function<void()>& updateServices = {},
                     const TestHost::Environment& environment = TestHost::processEnvironment());

}  // namespace ServicesMenuRegistration

// The receiver of the action's requests and its registration at launch. The
// items of one request become one uninstall request; every answer, refusals
// included, comes from the handler.
class FinderUninstallProvider final : public FinderUninstallService {
public:
    using Handle = std::function<void(const std::vector<std::filesystem::path>& applications)>;

    explicit FinderUninstallProvider(Handle handle);

    void refreshRegistrationIfNeeded(UserDefaults& defaults) override;

    // The items of `Vantorel --uninstall -- <items>`: absolute paths or file
    // URLs. Anything else is left out; no item at all still makes a request,
    // which the handler refuses.
    void uninstallWithKestro(const QStringList& items) const;
    static std::vector<std::filesystem::path> fileItems(const QStringList& items);

private:
    Handle handle_;
};

}  // namespace vantorel
