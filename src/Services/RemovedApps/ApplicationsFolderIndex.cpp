/*
 * Builds an index of installed applications from a list of root folders, carrying over from the
 * previous index what need not or cannot be read again. A short-lived Builder takes the roots in
 * order, fills its own index and hands it over at the end. For each root it first settles presence
 * and device, which decides whether old entries stay, and only then lists Flatpak apps, bundles or
 * AppImages. Records are keyed by standardized path, and a newly found app never replaces a record
 * already under its key. Device and file numbers come through the probes, while existence and
 * folder listings are read from the disk directly.
 */
#include "Services/RemovedApps/ApplicationsFolderIndex.h"

#include <sys/stat.h>

#include <algorithm>

#include "Platform/AppBundleReach.h"
#include "Platform/LinuxAppSources.h"
#include "Platform/PlatformRoots.h"
#include "Services/Apps/AppFolders.h"
#include "Services/RemovedApps/RemovedAppWatchPolicy.h"
#include "Platform/AsciiCase.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {
namespace fs = std::filesystem;

namespace {

// lstat looks at the path itself, so a symbolic link counts as existing even when its target is
// gone.
bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Keeps references to the previous index and the probes, so both must outlive it. take() moves the
// index out and has to be the last call.
class Builder {
public:
    Builder(const ApplicationsFolderIndex& previous, const ApplicationsFolderIndex::Probes& probes)
        : previous_(previous), probes_(probes) {
        // Standardized the same way as the root keys, or the lookup in addRoot would miss.
        for (const auto& root : RemovedAppWatchPolicy::linuxAppRoots()) linuxRoots_.insert(standardizedPath(root));
    }

    void addRoot(const fs::path& root, const fs::path& home) {
        const auto rootKey = standardizedPath(root);
        const auto previousLocation = previous_.roots.find(rootKey);
        if (!exists(rootKey)) {
            // Neither there now nor recorded before: nothing to keep.
            if (previousLocation == previous_.roots.end()) return;
            // A missing folder has no device number of its own, so the nearest folder still
            // present above the recorded location is asked instead.
            const auto ancestor = RemovedAppWatchPolicy::nearestExistingAncestor(previousLocation->second.resolvedPath);
            if (RemovedAppWatchPolicy::rootVolumeIsGone(previousLocation->second.device,
                                                        probes_.deviceNumber(ancestor))) {
                keepPreviousEntries(rootKey);
                index_.roots[rootKey] = previousLocation->second;
            }
            // When the volume is still there, the root itself was removed: it gets no location and
            // its old entries are not carried over, so its apps can show up as gone.
            return;
        }
        if (const auto device = probes_.deviceNumber(rootKey)) {
            if (previousLocation != previous_.roots.end() && previousLocation->second.device != *device) {
                // The folder now on this path is another drive's: the apps
                // of the recorded one are not gone, only out of reach.
                keepPreviousEntries(rootKey);
                // With device 5 recorded and 7 found, the location stays at 5, so the next build
                // compares against 5 again. The listing below still runs and adds bundles whose
                // paths are not among the kept ones.
                index_.roots[rootKey] = previousLocation->second;
            } else {
                index_.roots[rootKey] = {*device, RemovedAppWatchPolicy::resolvedPath(rootKey)};
            }
        }
        if (linuxRoots_.contains(rootKey)) {
            addLinuxRoot(rootKey);
            return;
        }
        const auto bundles = AppFolders::appBundleURLs(root, home);
        // No list is different from an empty one: here the old entries stand, whereas an empty
        // list lets them drop out.
        if (!bundles) {
            keepPreviousEntries(rootKey);
            return;
        }
        for (const auto& bundle : *bundles) consider(bundle);
        // AppImages lie beside bundles in the home's application folder.
        for (const auto& name : entryNames(rootKey))
            if (LinuxAppSources::isAppImageName(name)) considerAppImage(fs::path(rootKey) / name);
    }

    ApplicationsFolderIndex take() { return std::move(index_); }

private:
    // A Flatpak installation's "app" folder lists one folder per app; a
    // desktop-entry folder holds no app itself, its changes only start a
    // rebuild.
    void addLinuxRoot(const std::string& rootKey) {
        if (!rootKey.ends_with("/app")) return;
        // Both kinds of installation end in "/app", so only comparing with the system path tells
        // them apart.
        const auto system = standardizedPath(PlatformRoots::current().flatpakSystem / "app") == rootKey;
        for (const auto& name : entryNames(rootKey)) {
            const auto key = standardizedPath(fs::path(rootKey) / name);
            if (index_.apps.contains(key) || !LinuxAppSources::isFlatpakApplication(key)) continue;
            InstalledApp app;
            app.bundleURL = key;
            app.bundleID = name;
            app.name = name;
            app.linuxInstall =
                LinuxInstall{system ? LinuxInstall::Kind::flatpakSystem : LinuxInstall::Kind::flatpakUser,
                             name,
                             std::nullopt,
                             {},
                             {},
                             {},
                             {}};
            record(key, std::move(app));
        }
    }

    void considerAppImage(const fs::path& file) {
        const auto key = standardizedPath(file);
        if (index_.apps.contains(key)) return;
        InstalledApp app;
        app.bundleURL = key;
        app.name = LinuxAppSources::appImageNameAndVersion(file.filename().string()).first;
        // The file name stands for the identifier an AppImage lacks: the
        // watcher takes a record without one for a copy still coming in.
        app.bundleID = file.filename().string();
        app.linuxInstall = LinuxInstall{LinuxInstall::Kind::userFiles, {}, file, {}, {}, {}, {}};
        record(key, std::move(app));
    }

    // Without a file number the record is still added; only its entry in fileNumbers is absent.
    void record(const std::string& key, InstalledApp app) {
        if (const auto number = probes_.fileNumber(key)) index_.fileNumbers[key] = *number;
        index_.apps.emplace(key, std::move(app));
    }

    // Leaves out hidden names. An error ends the listing without throwing, so an unreadable folder
    // yields no names.
    static std::vector<std::string> entryNames(const std::string& folder) {
        std::vector<std::string> names;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (const auto name = it->path().filename().string(); !name.starts_with('.')) names.push_back(name);
        std::sort(names.begin(), names.end());
        return names;
    }

    void consider(const fs::path& bundle) {
        if (!AppBundleReach::hasAppExtension(bundle.filename().string())) return;
        const auto key = standardizedPath(bundle);
        if (index_.apps.contains(key)) return;
        const auto number = probes_.fileNumber(key);
        if (number) {
            const auto previousNumber = previous_.fileNumbers.find(key);
            const auto previousApp = previous_.apps.find(key);
            // Number 812 before and now, with an identifier on record, reuses the record unread;
            // 812 then 900 means the folder was replaced and is read anew. A record lacking an
            // identifier is read again each time, so a bundle still being copied gets its
            // identifier later.
            if (previousNumber != previous_.fileNumbers.end() && previousNumber->second == *number &&
                previousApp != previous_.apps.end() && previousApp->second.bundleID) {
                index_.apps.emplace(key, previousApp->second);
                index_.fileNumbers[key] = *number;
                return;
            }
            index_.fileNumbers[key] = *number;
        }
        index_.apps.emplace(key, ApplicationsFolderIndex::readApp(key));
    }

    void keepPreviousEntries(const std::string& rootKey) {
        // The closing slash keeps "/opt/Apps" from claiming "/opt/Apps2/X.app". The root "/"
        // already ends in one.
        const auto prefix = rootKey == "/" ? rootKey : rootKey + "/";
        // Keys sharing a prefix lie next to each other in the ordered map, so the first one
        // without it ends the walk.
        for (auto it = previous_.apps.lower_bound(prefix); it != previous_.apps.end(); ++it) {
            if (!it->first.starts_with(prefix)) break;
            // Overwrites what an earlier root may have stored here. The file number is replaced or
            // erased with it, so number and record always stem from the same build.
            index_.apps[it->first] = it->second;
            if (const auto number = previous_.fileNumbers.find(it->first); number != previous_.fileNumbers.end())
                index_.fileNumbers[it->first] = number->second;
            else
                index_.fileNumbers.erase(it->first);
        }
    }

    const ApplicationsFolderIndex& previous_;
    const ApplicationsFolderIndex::Probes& probes_;
    std::set<std::string> linuxRoots_;
    ApplicationsFolderIndex index_;
};

// Takes the keys in order of preference: an empty "CFBundleDisplayName" beside a "CFBundleName" of
// "Notes" gives "Notes".
std::optional<std::string> firstNonEmptyString(const nlohmann::json& info, std::initializer_list<const char*> keys) {
    if (!info.is_object()) return std::nullopt;
    for (const char* key : keys) {
        const auto found = info.find(key);
        // get_ref throws on another type, so the is_string test must come first.
        if (found != info.end() && found->is_string() && !found->get_ref<const std::string&>().empty())
            return found->get<std::string>();
    }
    return std::nullopt;
}

}  // namespace

// Identifiers differing only in ASCII case collapse into one, so look them up in lower case.
std::set<std::string> ApplicationsFolderIndex::bundleIDs() const {
    std::set<std::string> identifiers;
    for (const auto& [key, app] : apps)
        if (app.bundleID) identifiers.insert(lowercased(*app.bundleID));
    return identifiers;
}

ApplicationsFolderIndex::Probes ApplicationsFolderIndex::liveProbes() {
    return {RemovedAppWatchPolicy::deviceNumber, RemovedAppWatchPolicy::fileNumber};
}

ApplicationsFolderIndex ApplicationsFolderIndex::build(const std::vector<fs::path>& roots,
                                                       const ApplicationsFolderIndex& previous, const fs::path& home,
                                                       const Probes& probes) {
    Builder builder(previous, probes);
    for (const auto& root : roots) builder.addRoot(root, home);
    return builder.take();
}

InstalledApp ApplicationsFolderIndex::readApp(const fs::path& bundle) {
    const auto info = AppBundleReach::readInfoPlist(bundle);
    InstalledApp app;
    app.bundleURL = standardizedPath(bundle);
    app.bundleID = AppBundleReach::bundleIDIn(info);
    // With neither name present, "/Apps/Notes.app" is called "Notes".
    app.name = firstNonEmptyString(info, {"CFBundleDisplayName", "CFBundleName"})
                   .value_or(fs::path(app.bundleURL).stem().string());
    return app;
}

}  // namespace vantorel
