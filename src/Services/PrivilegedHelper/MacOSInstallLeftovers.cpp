/*
 * Decides from dates alone whether the staging folder of a system upgrade is a remnant of a
 * finished installation, and changes nothing on disk. systemInstalledDate derives the cutoff from
 * the version file and the install history, and isLeftover then holds the folder and each item
 * below it against that cutoff. An unreadable history only weakens the cutoff to the version
 * file's own date, while a version file or tree that can't be examined makes the answer false.
 */
#include "Services/PrivilegedHelper/MacOSInstallLeftovers.h"

#include <algorithm>
#include <sys/stat.h>

#include "Platform/AppBundles.h"
#include "Platform/FileDate.h"
#include "Platform/IsoDate.h"
#include "Platform/PlatformRoots.h"

namespace vantorel::MacOSInstallLeftovers {
namespace {

namespace fs = std::filesystem;

struct ItemDates {
    Date modified;
    Date newest;  // the later of status change and modification
    bool isDirectory = false;
};

// A link's own dates: what the installer left is judged, not what a link
// points to.
std::optional<ItemDates> itemDates(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    const Date modified = fileDate(status.st_mtim);
    const Date changed = fileDate(status.st_ctim);
    // The status change time also moves on a rename or a permission change, so an item modified at
    // 10:00 and renamed at 12:00 counts as 12:00.
    return ItemDates{modified, changed >= modified ? changed : modified, S_ISDIR(status.st_mode)};
}

std::optional<std::string> stringValue(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

fs::path root() {
    return PlatformRoots::current().systemVolumeData / "macOS Install Data";
}

fs::path systemVersionFile() {
    return PlatformRoots::current().system / "Library/CoreServices/SystemVersion.plist";
}

fs::path installHistoryFile() {
    return PlatformRoots::current().library / "Receipts/InstallHistory.plist";
}

bool isEntryPath(const std::string& path, const fs::path& root) {
    // The closing slash keeps a sibling such as "/a/root2/x" from passing for an entry of
    // "/a/root". The root must come without a trailing slash of its own, or the prefix would end
    // in two and match nothing that entries() builds.
    const std::string prefix = root.string() + "/";
    if (!path.starts_with(prefix)) return false;
    const std::string name = path.substr(prefix.size());
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != ".." &&
           !name.starts_with(".") && name != "Locked Files";
}

std::vector<fs::path> entries(const fs::path& root) {
    std::vector<fs::path> result;
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        fs::path entry = root / it->path().filename();
        if (isEntryPath(entry.string(), root)) result.push_back(std::move(entry));
    }
    // An error also ends the loop, so a listing that broke off half way is dropped whole instead
    // of being returned short.
    if (error) return {};
    std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.string() < b.string(); });
    return result;
}

std::optional<Date> systemInstalledDate(const fs::path& versionFile, const fs::path& historyFile, Date now) {
    const auto fileDates = itemDates(versionFile);
    if (!fileDates) return std::nullopt;
    const Date fileDate = fileDates->modified;

    const auto version = AppBundles::readPropertyList(versionFile);
    if (!version || !version->is_object()) return fileDate;
    const auto running = stringValue(*version, "ProductVersion");
    if (!running) return fileDate;

    const auto history = AppBundles::readPropertyList(historyFile);
    if (!history || !history->is_array()) return fileDate;
    std::optional<Date> latest;
    for (const auto& entry : *history) {
        if (!entry.is_object()) continue;
        const auto name = stringValue(entry, "displayName");
        const auto entryVersion = stringValue(entry, "displayVersion");
        // The running version is known here, so an entry without a version compares unequal and is
        // skipped like one of another version.
        if (!name || !name->starts_with("macOS ") || entryVersion != running) continue;
        const auto dateText = stringValue(entry, "date");
        const auto date = dateText ? parseIsoDate(*dateText) : std::nullopt;
        if (date && (!latest || *date > *latest)) latest = date;
    }
    // With a version file from day 1 and now at day 10, a history date of day 5 wins, while day 12
    // lies in the future and gives day 1.
    if (latest && *latest > fileDate && *latest <= now) return latest;
    return fileDate;
}

bool isLeftover(const fs::path& root, const fs::path& versionFile, const fs::path& historyFile, Date now) {
    const auto installed = systemInstalledDate(versionFile, historyFile, now);
    if (!installed) return false;
    const auto rootDates = itemDates(root);
    // An equal date counts as too new. A root that is itself a link is not a directory here,
    // because its own dates and type are read.
    if (!rootDates || !rootDates->isDirectory || rootDates->newest >= *installed) return false;
    if (entries(root).empty()) return false;

    std::error_code error;
    // Without options the walk doesn't enter linked directories, and a folder it may not open
    // raises an error instead of being passed over.
    fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        const auto dates = itemDates(it->path());
        if (!dates || dates->newest >= *installed) return false;
    }
    // The loop stops on an error as well as at the end, and only a complete walk proves that
    // nothing newer exists.
    return !error;
}

}  // namespace vantorel::MacOSInstallLeftovers
