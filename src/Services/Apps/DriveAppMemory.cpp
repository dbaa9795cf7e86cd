/*
 * Remembers apps seen outside the built-in application folders in a JSON file, so that an app on a
 * drive that is not connected still counts as possibly installed. record and recordFound turn
 * bundles into entries through seenEntries, merge them with the stored list and save it when it
 * changed. presentEntries and apps read the list back and keep what mayStillBeInstalled accepts.
 * Recording holds one lock from reading the file to writing it; the reading functions do not take
 * it. An entry is identified by its bundle path together with its volume's identifier.
 */
#include "Services/Apps/DriveAppMemory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "Platform/AppBundleReach.h"
#include "Platform/AtomicFile.h"
#include "Platform/IsoDate.h"
#include "Platform/PlatformRoots.h"
#include "Platform/RunningApps.h"
#include "Platform/Volumes.h"
#include "Services/Apps/CodeSignature.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::DriveAppMemory {

namespace fs = std::filesystem;

namespace {

// One lock serves every handoff root in this process. As a function-local static it is created at
// first use, which the language makes safe between threads.
std::mutex& recordingLock() {
    static std::mutex lock;
    return lock;
}

// An empty reader means the real lookup; a supplied one replaces it completely, and its none is
// passed on as it is.
std::optional<std::string> readVolume(const VolumeIDReader& reader, const fs::path& url) {
    return reader ? reader(url) : volumeID(url);
}

InstalledCodeEvidence readClaims(const Readers& readers, const fs::path& bundle) {
    if (readers.claims) return readers.claims(bundle);
    return InstalledCodeEvidence::gather({bundle}, {}, std::vector<InstalledCodeEvidence::RunningApp>{},
                                         std::vector<fs::path>{});
}

// A set gives its values in a fixed order, so the same claims always produce equal lists and
// recordSeen does not see a change where there is none.
std::vector<std::string> sorted(const std::set<std::string>& values) {
    return {values.begin(), values.end()};
}

// A link counts as existing even when its target is gone, since lstat looks at the link itself.
bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Seconds since 1970 in the shortest form that reads back the same, a whole
// number ending in ".0"; "-" when the date cannot be read.
std::string stampPart(const fs::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return "-";
    const double seconds = static_cast<double>(status.st_mtim.tv_sec) + status.st_mtim.tv_nsec / 1e9;
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    if (error != std::errc()) return "-";
    std::string text(buffer, end);
    // A time of 1712345678 seconds prints without a point and becomes "1712345678.0", while
    // 1712345678.5 stays as it is. The test for "e" leaves exponent forms such as "1.7e+09" alone.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

nlohmann::json encodedEntry(const Entry& entry) {
    nlohmann::json object{{"appGroups", entry.appGroups}, {"bundlePath", entry.bundlePath},
                          {"codeIDs", entry.codeIDs},     {"lastSeen", isoDateString(entry.lastSeen)},
                          {"name", entry.name},           {"rootPath", entry.rootPath},
                          {"teamIDs", entry.teamIDs}};
    // Optional fields are written only when set, and the flag only when true. decodedEntry reads
    // their absence as unset or false, so both functions must change together.
    if (entry.bundleID) object["bundleID"] = *entry.bundleID;
    if (entry.signatureStamp) object["signatureStamp"] = *entry.signatureStamp;
    if (entry.version) object["version"] = *entry.version;
    if (entry.volumeID) object["volumeID"] = *entry.volumeID;
    if (entry.ranOutsideAppFolders) object["ranOutsideAppFolders"] = true;
    return object;
}

// None when the key is missing, is not a list or holds a single item that is not text; an empty
// list is valid and comes back empty.
std::optional<std::vector<std::string>> texts(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array()) return std::nullopt;
    std::vector<std::string> values;
    for (const auto& value : *found) {
        if (!value.is_string()) return std::nullopt;
        values.push_back(value.get<std::string>());
    }
    return values;
}

// The outer optional tells whether the field is acceptable and the inner one whether it is there.
// A missing key gives a filled outer with an empty inner, and a value of the wrong type gives an
// empty outer, which makes decodedEntry refuse the entry.
std::optional<std::optional<std::string>> optionalText(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return std::optional<std::string>{};
    if (!found->is_string()) return std::nullopt;
    return std::optional<std::string>(found->get<std::string>());
}

// Path, name, root, date and the three lists are required, and the others may be missing but not
// of the wrong type. Unknown keys are ignored.
std::optional<Entry> decodedEntry(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    Entry entry;
    for (auto [key, field] : {std::pair{"bundlePath", &entry.bundlePath}, std::pair{"name", &entry.name},
                              std::pair{"rootPath", &entry.rootPath}}) {
        const auto found = object.find(key);
        if (found == object.end() || !found->is_string()) return std::nullopt;
        *field = found->get<std::string>();
    }
    const auto seen = object.find("lastSeen");
    if (seen == object.end() || !seen->is_string()) return std::nullopt;
    const auto date = parseIsoDate(seen->get<std::string>());
    if (!date) return std::nullopt;
    entry.lastSeen = *date;
    auto codeIDs = texts(object, "codeIDs");
    auto teamIDs = texts(object, "teamIDs");
    auto appGroups = texts(object, "appGroups");
    if (!codeIDs || !teamIDs || !appGroups) return std::nullopt;
    entry.codeIDs = std::move(*codeIDs);
    entry.teamIDs = std::move(*teamIDs);
    entry.appGroups = std::move(*appGroups);
    for (auto [key, field] :
         {std::pair{"bundleID", &entry.bundleID}, std::pair{"version", &entry.version},
          std::pair{"volumeID", &entry.volumeID}, std::pair{"signatureStamp", &entry.signatureStamp}}) {
        auto value = optionalText(object, key);
        if (!value) return std::nullopt;
        *field = std::move(*value);
    }
    if (const auto ran = object.find("ranOutsideAppFolders"); ran != object.end()) {
        if (!ran->is_boolean()) return std::nullopt;
        entry.ranOutsideAppFolders = ran->get<bool>();
    }
    return entry;
}

// Must be called with the recording lock held, as recordSeen does, because it replaces the whole
// list.
void save(const fs::path& handoffRoot, const std::vector<Entry>& list) {
    AtomicFile::write(file(handoffRoot), encoded(list));
}

}  // namespace

std::string Entry::key() const {
    // A null character cannot occur in a path, so path and volume cannot run into each other. The
    // same path on two volumes gives two keys, while an unknown volume and an empty identifier
    // give the same one.
    return bundlePath + '\0' + volumeID.value_or("");
}

fs::path file(const fs::path& handoffRoot) {
    return handoffRoot / "drive-apps.json";
}

std::string encoded(const std::vector<Entry>& list) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& entry : list) array.push_back(encodedEntry(entry));
    return array.dump(2);
}

// One entry that cannot be decoded voids the whole list, so a caller gets every entry or none.
std::optional<std::vector<Entry>> decoded(const std::string& bytes) {
    const auto json = nlohmann::json::parse(bytes, nullptr, false);
    if (!json.is_array()) return std::nullopt;
    std::vector<Entry> list;
    for (const auto& object : json) {
        auto entry = decodedEntry(object);
        if (!entry) return std::nullopt;
        list.push_back(std::move(*entry));
    }
    return list;
}

// A file that is missing, unreadable or malformed reads as an empty list, so callers cannot tell
// these cases from a memory with nothing in it.
std::vector<Entry> entries(const fs::path& handoffRoot) {
    const auto bytes = AtomicFile::read(file(handoffRoot));
    if (!bytes) return {};
    return decoded(*bytes).value_or(std::vector<Entry>{});
}

std::vector<fs::path> runningBundles() {
    const auto& roots = PlatformRoots::current();
    const auto system = standardizedPath(roots.system);
    const auto trash = standardizedPath(roots.homeTrash);
    std::set<std::string> seen;
    std::vector<fs::path> bundles;
    for (const auto& process : RunningApps::shared()->processes()) {
        if (!process.bundlePath) continue;
        const auto outermost = InstalledCodeEvidence::outermostCodeBundle(*process.bundlePath);
        if (!outermost) continue;
        const auto path = standardizedPath(*outermost);
        // The added slash limits each prefix test to paths strictly below the folder. The search
        // for "/.Trash" also catches per-volume trash folders such as ".Trashes" and
        // ".Trash-1000", and a bundle that has vanished while its process still runs is left out.
        if (path.starts_with("/System/") || path.starts_with(system + "/") || path.starts_with(trash + "/") ||
            path.find("/.Trash") != std::string::npos || !exists(path))
            continue;
        // Several processes can belong to one outermost bundle, which is listed once, at the place
        // of the first.
        if (seen.insert(path).second) bundles.push_back(path);
    }
    return bundles;
}

std::optional<std::string> volumeID(const fs::path& url) {
    const auto mounts = Volumes::current();
    if (!mounts) return std::nullopt;
    const auto mount = Volumes::holding(standardizedPath(url), *mounts);
    // Only a mount backed by a device node can have an identifier here; a network share or a
    // memory file system gives none.
    if (!mount || !mount->source.starts_with("/dev/")) return std::nullopt;
    std::error_code error;
    // The entries in by-uuid are links to device nodes, so both sides are resolved before
    // comparing. If "1234-ABCD" there leads to "/dev/sdb1" and the mount's source resolves to the
    // same node, the result is "1234-ABCD".
    const auto device = fs::canonical(mount->source, error);
    if (error) return std::nullopt;
    const fs::path byUUID = "/dev/disk/by-uuid";
    for (fs::directory_iterator it(byUUID, error), end; !error && it != end; it.increment(error)) {
        // Links have an error of their own, so one that cannot be resolved is skipped; sharing the
        // loop's error would end the search at that point.
        std::error_code linkError;
        if (fs::canonical(it->path(), linkError) == device && !linkError) return it->path().filename().string();
    }
    return std::nullopt;
}

// The stamp joins the change times of the plist and the signature record, for example
// "1712345678.5/-" for a bundle without a record. When neither can be read there is no stamp, and
// seenEntries then gathers the claims anew.
std::optional<std::string> signatureStamp(const fs::path& bundle) {
    const auto plist = stampPart(bundle / "Contents/Info.plist");
    const auto signature = stampPart(CodeSignature::recordFile(bundle));
    if (plist == "-" && signature == "-") return std::nullopt;
    return plist + "/" + signature;
}

// Answers false only when the bundle's absence can be trusted, and the order of the tests matters.
// A bundle that is there settles the question before its root or volume is looked at.
bool mayStillBeInstalled(const Entry& entry, const VolumeIDReader& reader) {
    if (exists(entry.bundlePath)) return true;
    // For these entries the root is merely the folder that held the bundle, so a missing root does
    // not hint at an unplugged drive and the app counts as gone.
    if (entry.ranOutsideAppFolders) return false;
    // A missing root suggests that the drive is not connected, which says nothing about the app,
    // so the entry stays.
    if (!exists(entry.rootPath)) return true;
    if (!entry.volumeID) return false;
    const auto current = readVolume(reader, entry.rootPath);
    // The root is there and the bundle is not, but the volume cannot be identified now, so the
    // doubt goes in the app's favour.
    if (!current) return true;
    // With "A1" stored and "B2" now mounted at the same place, the app's own drive is absent and
    // the entry stays. With "A1" in both, the right drive is present without the app, so it is
    // gone.
    return *current != *entry.volumeID;
}

std::vector<Entry> seenEntries(const std::vector<fs::path>& bundles, const std::vector<std::string>& roots, Date now,
                               const std::vector<Entry>& known, const Readers& readers) {
    // The map points into known, which must stay unchanged while this runs. If two known entries
    // share a key, the first one counts.
    std::map<std::string, const Entry*> knownByKey;
    for (const auto& entry : known) knownByKey.emplace(entry.key(), &entry);
    std::vector<Entry> seen;
    for (const auto& bundle : bundles) {
        const auto path = standardizedPath(bundle);
        const auto root =
            std::find_if(roots.begin(), roots.end(), [&](const std::string& r) { return path.starts_with(r + "/"); });
        if (root == roots.end()) continue;
        Entry entry;
        entry.bundlePath = path;
        const auto info = AppBundleReach::readInfoPlist(path);
        if (const auto version = info.find("CFBundleVersion"); version != info.end() && version->is_string())
            entry.version = version->get<std::string>();
        entry.bundleID = AppBundleReach::bundleID(path);
        entry.name = fs::path(path).stem().string();
        entry.rootPath = *root;
        entry.lastSeen = now;
        entry.volumeID = readVolume(readers.volumeID, *root);
        entry.signatureStamp = signatureStamp(path);
        // The key contains the volume, so this lookup has to come after volumeID is set, or an
        // entry remembered with a volume would not be found.
        const auto match = knownByKey.find(entry.key());
        const Entry* previous = match == knownByKey.end() ? nullptr : match->second;
        // Stored claims are reused only when version, identifier and stamp all agree and both
        // stamps exist. This spares reading the code's claims again for an unchanged bundle, while
        // a bundle signed anew with the same version has another stamp and is read afresh.
        if (previous && previous->version == entry.version && previous->bundleID == entry.bundleID &&
            previous->signatureStamp && entry.signatureStamp && previous->signatureStamp == entry.signatureStamp) {
            entry.codeIDs = previous->codeIDs;
            entry.teamIDs = previous->teamIDs;
            entry.appGroups = previous->appGroups;
        } else {
            const auto evidence = readClaims(readers, path);
            entry.codeIDs = sorted(evidence.bundleIDs);
            entry.teamIDs = sorted(evidence.teamIDs);
            entry.appGroups = sorted(evidence.appGroups);
        }
        seen.push_back(std::move(entry));
    }
    return seen;
}

// Only existing entries go through the filter. Seen entries are added afterwards without it and
// replace a stored one with the same key, so fresh facts win over remembered ones.
std::vector<Entry> merged(const std::vector<Entry>& existing, const std::vector<Entry>& seen,
                          const std::function<bool(const Entry&)>& mayStillBeInstalled) {
    std::map<std::string, Entry> byKey;
    for (const auto& entry : existing)
        if (mayStillBeInstalled(entry)) byKey.insert_or_assign(entry.key(), entry);
    for (const auto& entry : seen) byKey.insert_or_assign(entry.key(), entry);
    std::vector<Entry> list;
    for (auto& [key, entry] : byKey) list.push_back(std::move(entry));
    // A fixed order by path and then volume lets recordSeen detect a change by comparing the two
    // lists directly.
    std::sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
        if (a.bundlePath != b.bundlePath) return a.bundlePath < b.bundlePath;
        return a.volumeID.value_or("") < b.volumeID.value_or("");
    });
    return list;
}

namespace {

// The bundles that lie in no application folder, each counted from the
// folder that holds it.
struct Elsewhere {
    std::vector<fs::path> bundles;
    // Holds the parent folder of the bundle at the same index, so both lists grow together and a
    // folder can appear more than once. seenEntries receives them as its roots.
    std::vector<std::string> folders;
};

Elsewhere outsideAppFolders(const std::vector<fs::path>& bundles, const AppFolders::Places& places) {
    std::vector<std::string> everyRoot;
    // All roots count here, built-in ones included, unlike the list that record builds for its own
    // bundles.
    for (const auto& root : AppFolders::roots(places)) everyRoot.push_back(standardizedPath(root));
    Elsewhere elsewhere;
    std::set<std::string> seen;
    for (const auto& bundle : bundles) {
        const auto path = standardizedPath(bundle);
        if (std::any_of(everyRoot.begin(), everyRoot.end(),
                        [&](const std::string& root) { return path.starts_with(root + "/"); }))
            continue;
        if (!seen.insert(path).second) continue;
        elsewhere.bundles.push_back(path);
        elsewhere.folders.push_back(fs::path(path).parent_path().string());
    }
    return elsewhere;
}

// Adds the entries of `seen` and of the bundles `elsewhere` to the file,
// under the recording lock.
void recordSeen(const AppFolders::Places& places, Date now, const Readers& readers,
                const std::function<std::vector<Entry>(const std::vector<Entry>& stored)>& seenIn,
                const Elsewhere& elsewhere) {
    // The lock covers reading, merging and writing; otherwise two recordings could start from the
    // same list and the later write would lose the other's entries. seenIn runs under the lock and
    // must not record anything itself, because this mutex cannot be taken twice by one thread.
    std::lock_guard guard(recordingLock());
    const auto stored = entries(places.handoffRoot);
    auto seen = seenIn(stored);
    for (auto& entry : seenEntries(elsewhere.bundles, elsewhere.folders, now, stored, readers)) {
        // The flag is set after seenEntries, which knows nothing of it. These entries are added
        // last, so for an equal key merged keeps the flagged one.
        entry.ranOutsideAppFolders = true;
        seen.push_back(std::move(entry));
    }
    // Every recording that gets this far also drops stored entries that can no longer be
    // installed.
    const auto list =
        merged(stored, seen, [&](const Entry& entry) { return mayStillBeInstalled(entry, readers.volumeID); });
    // When nothing was seen and nothing dropped out, the list equals the stored one and the file
    // is left untouched.
    if (list != stored) save(places.handoffRoot, list);
}

}  // namespace

void record(const std::vector<fs::path>& bundles, const AppFolders::Places& places, Date now, bool isTestHost,
            const Readers& readers) {
    if (isTestHost) return;
    // Built-in folders are taken out of the roots, so a bundle lying only in one of them matches
    // no root in seenEntries and is not remembered.
    std::set<std::string> builtIn;
    for (const auto& root : AppFolders::builtInRoots(places.home)) builtIn.insert(standardizedPath(root));
    std::vector<std::string> roots;
    for (const auto& root : AppFolders::roots(places))
        if (auto path = standardizedPath(root); !builtIn.contains(path)) roots.push_back(std::move(path));
    // The running bundles are collected before recordSeen takes the lock, which keeps the process
    // lookup out of the locked section.
    const auto elsewhere =
        outsideAppFolders(readers.runningBundles ? readers.runningBundles() : runningBundles(), places);
    recordSeen(
        places, now, readers,
        [&](const std::vector<Entry>& stored) { return seenEntries(bundles, roots, now, stored, readers); }, elsewhere);
}

// Covers only bundles outside the application folders; those inside them are left to record.
void recordFound(const std::vector<fs::path>& bundles, const AppFolders::Places& places, Date now, bool isTestHost,
                 const Readers& readers) {
    if (isTestHost) return;
    const auto elsewhere = outsideAppFolders(bundles, places);
    // With nothing to add the file is not opened, so this path does not drop outdated entries
    // either.
    if (elsewhere.bundles.empty()) return;
    recordSeen(
        places, now, readers, [](const std::vector<Entry>&) { return std::vector<Entry>{}; }, elsewhere);
}

std::vector<Entry> presentEntries(const fs::path& handoffRoot, const std::optional<std::string>& excluding,
                                  const VolumeIDReader& reader) {
    // The excluded bundle's volume is read once, before the loop. If it cannot be identified, the
    // path alone decides the exclusion.
    const auto excludedVolume = excluding ? readVolume(reader, *excluding) : std::nullopt;
    std::vector<Entry> present;
    for (auto& entry : entries(handoffRoot)) {
        // The same path on another drive is another copy: with "A1" stored and the excluded bundle
        // on "B2", the entry is kept. If either identifier is unknown, the matching path is enough
        // to leave it out.
        if (excluding && entry.bundlePath == *excluding &&
            !(entry.volumeID && excludedVolume && *entry.volumeID != *excludedVolume))
            continue;
        if (mayStillBeInstalled(entry, reader)) present.push_back(std::move(entry));
    }
    return present;
}

// Carries over only name, path and identifier, leaving the other fields at their defaults. The
// bundle at the path may not be reachable now, since an entry also counts while its drive is
// absent.
std::vector<InstalledApp> apps(const fs::path& handoffRoot, const std::optional<std::string>& excluding,
                               const VolumeIDReader& reader) {
    std::vector<InstalledApp> list;
    for (const auto& entry : presentEntries(handoffRoot, excluding, reader)) {
        InstalledApp app;
        app.name = entry.name;
        app.bundleURL = entry.bundlePath;
        app.bundleID = entry.bundleID;
        list.push_back(std::move(app));
    }
    return list;
}

}  // namespace vantorel::DriveAppMemory
