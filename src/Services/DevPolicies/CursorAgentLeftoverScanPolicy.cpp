/*
 * Finds folders under Cursor's projects folder that belong to throwaway workspaces no longer in
 * use, and checks such a path again before the Trash. LiveContext::current combines the window
 * list from storage.json with the working folders of Cursor's processes; the scan compares each
 * junk-shaped slug with both and with the temporary folders on disk. Slugs cannot be turned back
 * into paths, so live paths are encoded and compared as slugs. Snapshots carry a status that keeps
 * "could not be read" apart from "nothing open"; without a process snapshot the scan returns
 * nothing.
 */
#include "Services/DevPolicies/CursorAgentLeftoverScanPolicy.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "Platform/PlatformRoots.h"
#include "Platform/RunningApps.h"
#include "Services/DevPolicies/FileURLs.h"
#include "Services/DevPolicies/OldToolVersionScanPolicy.h"
#include "Services/DevPolicies/ProcessWorkingDirectories.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/TextFiles.h"
#include "Utilities/Uuid.h"

namespace vantorel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view projectsFolder = ".cursor/projects";
constexpr std::string_view supportFolder = "Library/Application Support/Cursor";
// The system's temporary folder; on a Mac "/private/tmp", here "/tmp". Its
// slugs begin "tmp-" or "private-tmp-", and both are read alike.
constexpr std::string_view systemTemporaryFolder = "/tmp";

// The first code point of every run of ten decimal digits (Unicode's Nd
// category); the mathematical digits run five sets in a row.
constexpr char32_t decimalDigitZeros[]{
    0x30,    0x660,   0x6F0,   0x7C0,   0x966,   0x9E6,   0xA66,   0xAE6,   0xB66,   0xBE6,   0xC66,   0xCE6,
    0xD66,   0xDE6,   0xE50,   0xED0,   0xF20,   0x1040,  0x1090,  0x17E0,  0x1810,  0x1946,  0x19D0,  0x1A80,
    0x1A90,  0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,  0xA8D0,  0xA900,  0xA9D0,  0xA9F0,  0xAA50,  0xABF0,
    0xFF10,  0x104A0, 0x10D30, 0x11066, 0x110F0, 0x11136, 0x111D0, 0x112F0, 0x11450, 0x114D0, 0x11650, 0x116C0,
    0x11730, 0x118E0, 0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x11F50, 0x16A60, 0x16AC0, 0x16B50, 0x1D7CE, 0x1D7D8,
    0x1D7E2, 0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E4F0, 0x1E950, 0x1FBF0};

bool isDecimalDigit(char32_t c) {
    // Each entry covers its own value and the nine after it: 0x665 matches through 0x660, while
    // 0x66A does not.
    return std::ranges::any_of(decimalDigitZeros, [c](char32_t zero) { return c >= zero && c < zero + 10; });
}

// The code points of a UTF-8 text; none when it is not valid UTF-8.
std::optional<std::u32string> codePoints(std::string_view text) {
    if (!isValidUtf8(text)) return std::nullopt;
    std::u32string result;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The validity check above is what makes this decoding sound: a lead byte cannot be a
        // continuation byte, and the bytes read at i + k are there. For 0xC3 0xA9 the length is 2,
        // and 0x03 shifted by six with 0x29 added gives 0xE9.
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        result.push_back(c);
        i += length;
    }
    return result;
}

void addFolderURI(const nlohmann::json& value, std::set<std::string>& folders) {
    if (!value.is_string()) return;
    if (auto path = FileURLs::localPath(value.get_ref<const std::string&>())) folders.insert(std::move(*path));
}

// The pointer leads into the given JSON, which must outlive it. A missing key and a value that is
// not an object both give null, which forEachObject accepts, so lookups can be chained without
// tests in between.
const nlohmann::json* member(const nlohmann::json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

template <typename Each>
void forEachObject(const nlohmann::json* array, Each&& each) {
    if (!array || !array->is_array()) return;
    for (const auto& element : *array)
        if (element.is_object()) each(element);
}

std::string projectsRoot(const std::string& home) {
    return home + "/" + std::string(projectsFolder);
}

// "/private/tmp" and "/tmp" (likewise "/private/var/folders" and
// "/var/folders") are one folder, so their slugs name one workspace.
std::string_view withoutPrivatePrefix(std::string_view slug) {
    // The prefix is dropped just before these two folder names: "private-tmp-x" becomes "tmp-x",
    // but "private-notes" stays as it is.
    constexpr std::string_view prefix = "private-";
    if (slug.starts_with(prefix) &&
        (slug.substr(prefix.size()).starts_with("tmp-") || slug.substr(prefix.size()).starts_with("var-folders-")))
        slug.remove_prefix(prefix.size());
    return slug;
}

// A workspace in the per-user temporary folders below /var/folders.
bool isPerUserTemporarySlug(std::string_view slug) {
    return withoutPrivatePrefix(slug).starts_with("var-folders-");
}

bool isSlugInUse(const std::set<std::string>& paths, const std::string& slug) {
    return std::ranges::any_of(paths, [&](const std::string& path) {
        // The view points into the temporary string that encodedProjectSlug returns, which lives
        // until the end of this statement; keeping the view in a variable would leave it dangling.
        return withoutPrivatePrefix(CursorAgentLeftoverScanPolicy::encodedProjectSlug(path)) ==
               withoutPrivatePrefix(slug);
    });
}

}  // namespace

namespace CursorAgentLeftoverScanPolicy {

// The length counts code points, not bytes: ten digits that take two bytes each are still ten.
// Text that is not valid UTF-8 is not numeric.
bool isNumericProjectSlug(std::string_view slug) {
    const auto points = codePoints(slug);
    return points && points->size() >= 10 && std::ranges::all_of(*points, isDecimalDigit);
}

bool isJunkProjectSlug(std::string_view slug) {
    if (slug.starts_with(".")) return false;
    if (isPerUserTemporarySlug(slug)) return true;
    // A name such as "tmp-myapp" is not junk: these prefixes need a UUID at the end, whereas the
    // per-user temporary slugs accepted above need none.
    if (slug.starts_with("tmp-") || slug.starts_with("private-tmp-")) return uuidSuffix(slug).has_value();
    return isNumericProjectSlug(slug);
}

// "/tmp/my_app" becomes "tmp-my-app". Different paths can share a slug, as a_b and a-b do, and
// then a live one keeps the folder for both.
std::string encodedProjectSlug(std::string_view path) {
    if (path.starts_with("/")) path.remove_prefix(1);
    std::string slug(path);
    std::ranges::replace(slug, '/', '-');
    std::ranges::replace(slug, '_', '-');
    return slug;
}

// Any folders between the temporary root and the UUID cannot be recovered from the slug, so the
// workspace is assumed to lie directly in the temporary folder. A slug without a UUID gives no
// path, and isLiveJunkProject then relies on its other tests.
std::optional<fs::path> resolvedTemporaryWorkspace(std::string_view slug, const LiveContext& live) {
    const auto uuid = uuidSuffix(slug);
    if (!uuid) return std::nullopt;
    if (isPerUserTemporarySlug(slug)) return live.temporaryDirectory / std::string(*uuid);
    if (slug.starts_with("tmp-") || slug.starts_with("private-tmp-"))
        return live.systemTemporaryDirectory / std::string(*uuid);
    return std::nullopt;
}

bool isLiveJunkProject(const std::string& slug, const LiveContext& live) {
    // An empty window has no folder to encode, so its backup ID is compared with the slug as it
    // stands.
    if (live.emptyWindowBackupIDs.contains(slug)) return true;
    if (isSlugInUse(live.openWorkspacePaths, slug)) return true;
    if (const auto workspace = resolvedTemporaryWorkspace(slug, live)) {
        std::error_code error;
        // An existence test that fails for another reason keeps the folder.
        if (fs::exists(*workspace, error) || error) return true;
    }
    return isSlugInUse(live.processWorkingDirectories, slug);
}

std::vector<fs::path> unusedJunkProjectNamespaces(const fs::path& home, const LiveContext& live) {
    std::vector<fs::path> found;
    // Without the process snapshot a workspace in use could look unused, so no folder is offered
    // at all.
    if (live.cursorProcessSnapshot != SnapshotStatus::available) return found;
    const std::string root = projectsRoot(standardizedPath(home));
    for (const auto& slug : OldToolVersionScanPolicy::listNames(root).value_or(std::vector<std::string>{})) {
        if (slug.starts_with(".")) continue;
        const std::string entry = standardizedPath(root + "/" + slug);
        std::error_code error;
        if (!fs::is_directory(entry, error) || error) continue;
        if (!isJunkProjectSlug(slug)) continue;
        // A numeric slug may be the backup ID of an empty window, and those IDs come from
        // storage.json. While Cursor runs and that file is unreadable, the folder is skipped; with
        // Cursor closed it is judged without the list.
        if (isNumericProjectSlug(slug) && live.cursorIsRunning && live.windowsSnapshot == SnapshotStatus::unavailable)
            continue;
        if (!isLiveJunkProject(slug, live)) found.emplace_back(entry);
    }
    return found;
}

OpenWindows readOpenWindows(const fs::path& support) {
    OpenWindows windows;
    const auto text = readFileBytes((support / "User/globalStorage/storage.json").string());
    if (!text) return windows;
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object()) return windows;
    // From here on the file counts as read: missing or oddly shaped sections add no windows but
    // leave the status available. The returns above leave the status at its default.
    windows.status = SnapshotStatus::available;
    if (const auto* backups = member(json, "backupWorkspaces")) {
        forEachObject(member(*backups, "folders"), [&](const nlohmann::json& folder) {
            if (const auto* uri = member(folder, "folderUri")) addFolderURI(*uri, windows.folders);
        });
        forEachObject(member(*backups, "emptyWindows"), [&](const nlohmann::json& window) {
            const auto* id = member(window, "backupFolder");
            if (id && id->is_string() && !id->get_ref<const std::string&>().empty())
                windows.emptyWindowIDs.insert(id->get<std::string>());
        });
    }
    if (const auto* state = member(json, "windowsState")) {
        forEachObject(member(*state, "openedWindows"), [&](const nlohmann::json& window) {
            const auto* uri = member(window, "folderUri");
            // The identifier is a fallback for windows without a folderUri; addFolderURI ignores
            // it unless it is a string.
            if (!uri) uri = member(window, "workspaceIdentifier");
            if (uri) addFolderURI(*uri, windows.folders);
            if (const auto* folder = member(window, "folder"); folder && folder->is_string())
                windows.folders.insert(standardizedPath(folder->get<std::string>()));
        });
    }
    return windows;
}

// The first test also covers helper programs inside the application bundle. Elsewhere the file
// name must be exactly "cursor", in lower case.
bool isCursorExecutable(std::string_view executablePath) {
    return executablePath.find("/Cursor.app/") != std::string_view::npos ||
           lastComponent(std::string(executablePath)) == "cursor";
}

bool isCursorRunning() {
    const auto apps = RunningApps::shared();
    // The bundle identifier is asked first; the search through the processes catches a Cursor that
    // is not found under it.
    if (apps->isAppRunning(std::string(bundleIdentifier))) return true;
    return std::ranges::any_of(apps->processes(), [](const RunningProcess& process) {
        return process.executablePath && isCursorExecutable(*process.executablePath);
    });
}

LiveContext LiveContext::current(const fs::path& home) {
    LiveContext live;
    // The home is standardized here, so callers may pass it in any spelling.
    const auto windows = readOpenWindows(fs::path(standardizedPath(home)) / std::string(supportFolder));
    live.windowsSnapshot = windows.status;
    live.openWorkspacePaths = windows.folders;
    live.emptyWindowBackupIDs = windows.emptyWindowIDs;
    const auto processes = CursorProcessWorkingDirectories::snapshot();
    live.cursorProcessSnapshot = processes.status;
    live.processWorkingDirectories = processes.workingDirectories;
    live.cursorIsRunning = isCursorRunning();
    live.temporaryDirectory = standardizedPath(PlatformRoots::current().temporaryDirectory);
    live.systemTemporaryDirectory = std::string(systemTemporaryFolder);
    return live;
}

// The home must already be standardized, because the projects root is built from it as text;
// passesImmediateTrashBoundary sees to that. The path is standardized here.
bool isWhitelistedPath(const std::string& path, const std::string& home) {
    // Every path the deletion policy judges comes through here: the text
    // tests go first, the file system is asked only for a junk namespace.
    const std::string root = projectsRoot(home);
    const std::string standardized = standardizedPath(path);
    const auto slug = OldToolVersionScanPolicy::onlyChild(standardized, root);
    if (!slug || !isJunkProjectSlug(*slug)) return false;
    if (PathContainment::containsSymlinkComponent(standardized, home) ||
        !PathContainment::staysInside(root, standardized, home, true))
        return false;
    // Numeric slugs repeat the scan's rule with fresh readings: Cursor must be closed or its
    // window list readable. Other junk slugs need no such test.
    if (!isNumericProjectSlug(*slug)) return true;
    return !isCursorRunning() ||
           readOpenWindows(fs::path(home) / std::string(supportFolder)).status == SnapshotStatus::available;
}

bool looksLikeCursorLeftoverPath(const std::string& path, const std::string& home) {
    // The closing slash keeps the projects folder itself and neighbours such as "projects-old"
    // out, while a path at any depth below matches.
    return standardizedPath(path).starts_with(standardizedPath(home) + "/" + std::string(projectsFolder) + "/");
}

bool passesImmediateTrashBoundary(const std::string& path, const std::string& home) {
    return isWhitelistedPath(standardizedPath(path), standardizedPath(home));
}

}  // namespace CursorAgentLeftoverScanPolicy

namespace CursorProcessWorkingDirectories {

// Reports the working folders of Cursor's processes, or a default Snapshot when the evidence is
// missing or contradicts itself. An available snapshot with no folders means that no Cursor
// process was found, or that Cursor was gone by the time its folders were read.
Snapshot snapshot() {
    using CursorAgentLeftoverScanPolicy::SnapshotStatus;
    const auto pids = ProcessWorkingDirectories::allProcessIDs();
    if (!pids) return {};
    std::vector<int32_t> cursorProcesses;
    for (const auto pid : *pids) {
        const auto executable = ProcessWorkingDirectories::executablePath(pid);
        if (executable && !executable->empty() && CursorAgentLeftoverScanPolicy::isCursorExecutable(*executable))
            cursorProcesses.push_back(pid);
    }
    // Cursor is reported as running, yet none of the listed processes could be matched to it, so
    // an empty set would be misleading.
    if (CursorAgentLeftoverScanPolicy::isCursorRunning() && cursorProcesses.empty()) return {};
    Snapshot result{SnapshotStatus::available, {}};
    for (const auto pid : cursorProcesses) {
        const auto directory = ProcessWorkingDirectories::currentWorkingDirectory(pid);
        if (directory && !directory->empty()) result.workingDirectories.insert(standardizedPath(*directory));
    }
    // Processes were found but none gave a folder. The running test is asked again because Cursor
    // may have quit in the meantime, in which case the empty set is a valid answer.
    if (!cursorProcesses.empty() && result.workingDirectories.empty() &&
        CursorAgentLeftoverScanPolicy::isCursorRunning())
        return {};
    return result;
}

}  // namespace CursorProcessWorkingDirectories

}  // namespace vantorel
