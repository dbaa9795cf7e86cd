#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

// What an app handed to the application from outside its window (the file
// manager's "Uninstall with Brisklet", files opened with the application)
// comes to: the uninstaller on one listed app, or the reason nothing can be
// done. Free of any interface; reads only the app's property list and the
// folders on its path.
namespace vantorel::ExternalUninstallRequest {

struct Uninstall {
    std::string appID;  // the standardized bundle path
    std::string name;
    bool operator==(const Uninstall&) const = default;
};
struct SeveralApps {
    int count = 0;
    bool operator==(const SeveralApps&) const = default;
};
// An app handed in from outside the listed app folders; `folder` holds its
// parent, standardized, so the user can be offered to add it.
struct OutsideApplications {
    std::string name;
    std::string folder;
    bool operator==(const OutsideApplications&) const = default;
};
// In a listed folder, but not reachable as an app of its own.
struct InsideAnotherApp {
    std::string name;
    bool operator==(const InsideAnotherApp&) const = default;
};
struct AppleApp {
    std::string name;
    bool operator==(const AppleApp&) const = default;
};
struct NoApp {
    bool operator==(const NoApp&) const = default;
};
struct KestroItself {
    bool operator==(const KestroItself&) const = default;
};

using Outcome =
    std::variant<Uninstall, SeveralApps, OutsideApplications, InsideAnotherApp, AppleApp, NoApp, KestroItself>;

struct Refusal {
    std::string title;
    std::string detail;
    bool operator==(const Refusal&) const = default;
};
// The alert of a refused request; none for `Uninstall`.
std::optional<Refusal> refusal(const Outcome& outcome);
// The same, for an app whose folder cannot be added.
std::optional<Refusal> refusalWithoutAddingFolder(const Outcome& outcome);

using InfoReader = std::function<nlohmann::json(const std::filesystem::path& app)>;

// `roots` are the application folders in order, `kestroBundleIDs` this
// application's identifiers; only paths whose extension is exactly ".app"
// count as apps.
Outcome resolve(const std::vector<std::filesystem::path>& paths, const std::vector<std::filesystem::path>& roots,
                const std::set<std::string>& kestroBundleIDs, const std::filesystem::path& home,
                const InfoReader& readInfo);

// Whether the folder may be offered as an application folder now.
bool canOfferToAdd(const std::string& folder, const std::filesystem::path& home,
                   const std::vector<std::filesystem::path>& roots, const std::filesystem::path& volumes);

}  // namespace vantorel::ExternalUninstallRequest
