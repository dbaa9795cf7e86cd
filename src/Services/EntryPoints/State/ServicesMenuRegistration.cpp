/*
 * Keeps the file manager's uninstall entries in step with the running build, and turns the items
 * of an uninstall request into paths for the handler. A version text made from the bundle's
 * information dictionary is compared with the one held in the user defaults; when they differ, the
 * entries are rewritten and the new text is stored. Requests take a separate path: the items are
 * parsed into one list, which goes to the handler in a single call.
 */
#include "Services/EntryPoints/State/ServicesMenuRegistration.h"

#include <QUrl>
#include <system_error>

#include "Platform/AppBundleReach.h"
#include "Platform/UserDefaults.h"
#include "Services/EntryPoints/State/FileManagerAction.h"
#include "Services/EntryPoints/State/FinderServicePreference.h"
#include "Platform/RunningExecutable.h"

namespace fs = std::filesystem;

namespace vantorel {

// ---- Registration ---------------------------------------------------------------

namespace ServicesMenuRegistration {
namespace {

std::string textOrZero(const nlohmann::json& info, const char* key) {
    if (!info.is_object()) return "0";
    const auto found = info.find(key);
    return found != info.end() && found->is_string() ? found->get<std::string>() : "0";
}

}  // namespace

fs::path mainBundle() {
    return RunningExecutable::bundle();
}

nlohmann::json mainBundleInfo() {
    const auto bundle = mainBundle();
    return bundle.empty() ? nlohmann::json::object() : AppBundleReach::readInfoPlist(bundle);
}

// Short version 2.1 without a CFBundleVersion gives "2.1 (0)", and an empty dictionary gives "0
// (0)", so there is text to compare even without a bundle.
std::string build(const nlohmann::json& info) {
    return textOrZero(info, "CFBundleShortVersionString") + " (" + textOrZero(info, "CFBundleVersion") + ")";
}

std::string currentBuild() {
    return build(mainBundleInfo());
}

// Compares for equality, not order: going back to an earlier build refreshes too, as does having
// nothing recorded.
bool shouldRefresh(const std::optional<std::string>& recorded, const std::string& current) {
    return !recorded || *recorded != current;
}

void refreshIfNeeded(UserDefaults& defaults, const std::string& build, const std::function<void()>& updateServices,
                     const TestHost::Environment& environment) {
    if (TestHost::isActive(environment)) return;
    if (!shouldRefresh(defaults.stringValue(registeredBuildKey), build)) return;
    if (updateServices) updateServices();
    // Stored after the update, so an update that throws leaves the old value and the next call
    // tries again.
    defaults.set(registeredBuildKey, build);
}

}  // namespace ServicesMenuRegistration

// ---- Provider ---------------------------------------------------------------------

FinderUninstallProvider::FinderUninstallProvider(Handle handle) : handle_(std::move(handle)) {}

void FinderUninstallProvider::refreshRegistrationIfNeeded(UserDefaults& defaults) {
    ServicesMenuRegistration::refreshIfNeeded(defaults, ServicesMenuRegistration::currentBuild(), [] {
        // A new build may live at a new path: entries that are on are
        // rewritten to start it; entries that are off stay away.
        auto& preference = FinderServicePreference::shared();
        preference.refresh();
        (void)FinderServicePreference::applyActionFiles(preference.isEnabled());
    });
}

void FinderUninstallProvider::uninstallWithKestro(const QStringList& items) const {
    if (handle_) handle_(fileItems(items));
}

std::vector<fs::path> FinderUninstallProvider::fileItems(const QStringList& items) {
    std::vector<fs::path> paths;
    for (const auto& item : items) {
        // Plain paths are taken literally before any URL parsing, so a file name containing "%20"
        // or "#" keeps those characters.
        if (item.startsWith(QLatin1Char('/'))) {
            paths.emplace_back(item.toStdString());
            continue;
        }
        const QUrl url(item, QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile() && url.toLocalFile().startsWith(QLatin1Char('/')))
            paths.emplace_back(url.toLocalFile().toStdString());
    }
    return paths;
}

}  // namespace vantorel
