/*
 * Gathers the evidence that decides which Android system images and NDK versions must be kept. For
 * images it walks the virtual-device homes, follows their .ini pointers to device folders and
 * reads the image paths in each config.ini; for NDKs it collects the versions that the environment
 * or the ndk-bundle link points at and finds the newest complete one. Image folders and pinned
 * versions are compared in lowercased spellings. Where the images or pins cannot be established,
 * the result is an empty optional, which callers must keep apart from an empty set.
 */
#include <sys/stat.h>

#include <cerrno>

#include "Services/DevPolicies/OldToolVersionScanPolicy.h"
#include "Services/DevPolicies/ProcessWorkingDirectories.h"
#include "Platform/AsciiCase.h"
#include "Utilities/IniValues.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/TextFiles.h"

// The Android SDK's system images and NDKs: which are unused.
namespace vantorel::OldToolVersionScanPolicy {

namespace fs = std::filesystem;

namespace {

// Collects the virtual-device folders of one folder (the AVD home at depth
// 0, one nested folder at depth 1); false when something cannot be told.
bool collectAVDFolders(const std::string& folder, int depth, const std::string& avdHome,
                       std::vector<std::string>& found) {
    const auto names = listNames(folder);
    if (!names) return false;
    for (const auto& name : *names) {
        const std::string entry = folder + "/" + name;
        // The name alone decides here; whether the device folder exists is tested later, in
        // avdImageFolders.
        if (name.ends_with(".avd")) {
            found.push_back(entry);
        } else if (name.ends_with(".ini")) {
            const auto text = readUtf8File(entry);
            if (!text) return false;
            const auto values = iniValues(*text);
            const auto path = values.find("path");
            const auto relative = values.find("path.rel");
            // An absolute path wins. Otherwise path.rel counts from the parent of the AVD home:
            // with home /u/.android/avd, "avd/P.avd" becomes /u/.android/avd/P.avd, even for an
            // .ini one folder down.
            if (path != values.end() && path->second.starts_with("/"))
                found.push_back(standardizedPath(path->second));
            else if (relative != values.end())
                found.push_back(standardizedPath(fs::path(parentPath(avdHome)) / relative->second));
            else
                return false;
        } else {
            struct stat status {};
            if (::stat(entry.c_str(), &status) != 0) {
                // A link whose target cannot be reached is passed over; any other failure to
                // examine the entry makes the whole answer unknown.
                if (::lstat(entry.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) continue;
                return false;
            }
            if (!S_ISDIR(status.st_mode)) continue;
            // Folders below a nested folder are not searched, so failing here keeps a partial list
            // from looking complete.
            if (depth > 0) return false;
            if (!collectAVDFolders(entry, depth + 1, avdHome, found)) return false;
        }
    }
    return true;
}

}  // namespace

AndroidContext AndroidContext::current(const std::string& home, const std::map<std::string, std::string>& environment) {
    AndroidContext context;
    context.avdHomes = defaultAVDHomes(home, environment);
    for (const char* variable : {"ANDROID_NDK_HOME", "ANDROID_NDK_ROOT", "ANDROID_NDK"}) {
        const auto value = environment.find(variable);
        std::error_code error;
        if (value != environment.end() && value->second.starts_with("/") && fs::exists(value->second, error))
            context.ndkEnvironmentPaths.push_back(value->second);
    }
    context.emulatorRunning = isEmulatorRunning;
    return context;
}

std::vector<std::string> defaultAVDHomes(const std::string& home,
                                         const std::map<std::string, std::string>& environment) {
    static constexpr std::pair<const char*, const char*> variables[]{
        {"ANDROID_AVD_HOME", ""},
        {"ANDROID_EMULATOR_HOME", "/avd"},
        {"ANDROID_USER_HOME", "/avd"},
        {"ANDROID_SDK_HOME", "/.android/avd"},
        {"ANDROID_PREFS_ROOT", "/.android/avd"},
    };
    std::vector<std::string> homes{home + "/.android/avd"};
    for (const auto& [variable, suffix] : variables) {
        const auto value = environment.find(variable);
        if (value == environment.end() || !value->second.starts_with("/")) continue;
        // ANDROID_SDK_HOME=/x adds /x/.android/avd. Several variables may lead to the same folder,
        // which is then added once.
        auto candidate = standardizedPath(value->second + suffix);
        if (std::ranges::find(homes, candidate) == homes.end()) homes.push_back(std::move(candidate));
    }
    return homes;
}

// An unreadable process list counts as a running emulator, but a single process whose executable
// cannot be read is skipped.
bool isEmulatorRunning() {
    const auto pids = ProcessWorkingDirectories::allProcessIDs();
    if (!pids) return true;
    for (const auto pid : *pids) {
        const auto executable = ProcessWorkingDirectories::executablePath(pid);
        if (!executable) continue;
        const auto name = lastComponent(standardizedPath(*executable));
        if (name.starts_with("qemu-system-") || name == "emulator") return true;
    }
    return false;
}

// Lowercasing makes spellings that differ in case compare equal; the set holds one entry when the
// standardized and the resolved path agree.
std::set<std::string> comparableSpellings(const std::string& path) {
    return {lowercased(standardizedPath(path)), lowercased(resolvedPath(path))};
}

// False means something is there, even a dangling link, since lstat does not follow it; true means
// it is missing inside the home folder. A missing path elsewhere could be on a disk that is not
// mounted, so it gives no answer.
std::optional<bool> isGone(const std::string& path, const std::string& home) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) return false;
    if (errno == ENOENT && PathContainment::isInside(path, home)) return true;
    return std::nullopt;
}

std::optional<std::set<std::string>> avdImageFolders(const std::vector<std::string>& avdHomes,
                                                     const std::string& sdkRoot, const std::string& home) {
    std::vector<std::string> avdFolders;
    for (const auto& avdHome : avdHomes) {
        const auto gone = isGone(avdHome, home);
        if (!gone) return std::nullopt;
        if (*gone) continue;
        if (!collectAVDFolders(avdHome, 0, avdHome, avdFolders)) return std::nullopt;
    }
    std::set<std::string> used;
    for (const auto& folder : avdFolders) {
        const auto gone = isGone(folder, home);
        if (!gone) return std::nullopt;
        // An .ini may outlive its device folder; a device known to be gone needs no image.
        if (*gone) continue;
        const auto text = readUtf8File(folder + "/config.ini");
        if (!text) return std::nullopt;
        std::vector<std::string> images;
        for (const auto& [key, value] : iniValues(*text))
            if (key.starts_with("image.sysdir.") && !value.empty()) images.push_back(value);
        // Without this, a device that names no image would drop out unnoticed and its image could
        // look unused.
        if (images.empty()) return std::nullopt;
        for (const auto& image : images)
            used.merge(comparableSpellings(image.starts_with("/") ? image : sdkRoot + "/" + image));
    }
    return used;
}

bool isCompleteNDK(const std::string& path) {
    if (!isRealFolder(path) || !isRegularFile(path + "/source.properties")) return false;
    struct stat status {};
    const std::string installer = path + "/.installer";
    // An .installer entry that is present and one that cannot be examined both make the NDK count
    // as incomplete; errno must say that it does not exist.
    return ::lstat(installer.c_str(), &status) != 0 && errno == ENOENT;
}

// The result is empty both when the folder cannot be listed and when it holds no complete version.
std::optional<std::string> newestCompleteNDK(const std::string& root) {
    const auto names = listNames(root);
    if (!names) return std::nullopt;
    std::optional<std::string> newest;
    for (const auto& name : *names)
        if (isDottedVersion(name) && isCompleteNDK(root + "/" + name) && (!newest || isLower(*newest, name)))
            newest = name;
    return newest;
}

std::optional<std::set<std::string>> pinnedNDKVersions(const std::string& sdkRoot,
                                                       const std::vector<std::string>& environmentPaths) {
    std::vector<std::string> candidates;
    for (const auto& path : environmentPaths) candidates.push_back(standardizedPath(path));
    const std::string bundle = sdkRoot + "/ndk-bundle";
    struct stat status {};
    // A real ndk-bundle folder pins nothing. A link pins its target, and a relative target is
    // resolved from the SDK root, where the link lies.
    if (::lstat(bundle.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        std::error_code error;
        const auto destination = fs::read_symlink(bundle, error);
        if (error) return std::nullopt;
        candidates.push_back(
            standardizedPath(destination.is_absolute() ? destination : fs::path(sdkRoot) / destination));
    }
    const std::string ndkRoot = lowercased(sdkRoot + "/ndk");
    std::set<std::string> pinned;
    for (const auto& candidate : candidates)
        for (const auto& spelling : comparableSpellings(candidate)) {
            if (!PathContainment::isInside(spelling, ndkRoot)) continue;
            // With root /u/sdk/ndk, /u/sdk/ndk/25.1/toolchains leaves "25.1/toolchains" and pins
            // "25.1". Versions come out lowercased, like the spellings they are cut from.
            const auto rest = std::string_view(spelling).substr(ndkRoot.size() + 1);
            pinned.insert(std::string(rest.substr(0, rest.find('/'))));
        }
    return pinned;
}

}  // namespace vantorel::OldToolVersionScanPolicy
