#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Models/InstalledApps.h"
#include "Platform/Clock.h"
#include "Services/Apps/AppFolders.h"
#include "Services/Apps/InstalledCodeEvidence.h"

// A record, in "drive-apps.json", of apps last seen on other drives and of
// the identities their code claims. An unplugged drive hides its apps, but
// their data in the home is still in use: this record keeps that data from
// being taken for leftovers. Apps seen running from some other place (say,
// Downloads) or met by a walk of the home are recorded alike, and stay for
// as long as their bundle does.
//
// Holds nothing in memory; each call reads the file. Writers on different
// threads take one lock around read, merge and write, so no one overwrites
// another's entries: a dropped entry would orphan its app's data.
namespace vantorel::DriveAppMemory {

struct Entry {
    std::string bundlePath;  // standardized
    std::optional<std::string> bundleID;
    std::string name;      // the bundle's file name without extension
    std::string rootPath;  // the drive root it was seen under, standardized
    Date lastSeen;
    std::optional<std::string> version;  // "CFBundleVersion"
    std::vector<std::string> codeIDs;    // ascending
    std::vector<std::string> teamIDs;    // ascending
    std::vector<std::string> appGroups;  // ascending
    std::optional<std::string> volumeID;
    std::optional<std::string> signatureStamp;
    // Seen running, or found, outside the application folders; remembered
    // only while the bundle exists.
    bool ranOutsideAppFolders = false;

    // The bundle path, a NUL, then the volume: one path on two volumes is
    // two entries.
    std::string key() const;
    bool operator==(const Entry&) const = default;
};

using VolumeIDReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;
using ClaimsReader = std::function<InstalledCodeEvidence(const std::filesystem::path& bundle)>;
using RunningBundlesReader = std::function<std::vector<std::filesystem::path>()>;

// What the memory reads the world through; tests replace any.
struct Readers {
    VolumeIDReader volumeID;              // none: `volumeID`
    ClaimsReader claims;                  // none: the evidence of the one bundle
    RunningBundlesReader runningBundles;  // none: `runningBundles()`
};

std::filesystem::path file(const std::filesystem::path& handoffRoot);

// Remembers the bundles that lie on drive roots (never the two built-in
// roots), and the running apps' bundles that lie in no application folder,
// and writes the file when the list changed. Nothing under a test host.
void record(const std::vector<std::filesystem::path>& bundles, const AppFolders::Places& places, Date now,
            bool isTestHost, const Readers& readers = {});
// Remembers the bundles found anywhere (a walk of the home folder met them)
// that lie in no application folder, as apps outside them: an app kept in
// Downloads or on the Desktop is installed while it is there, run or not.
// Nothing under a test host.
void recordFound(const std::vector<std::filesystem::path>& bundles, const AppFolders::Places& places, Date now,
                 bool isTestHost, const Readers& readers = {});
// The remembered apps that may still be installed, in file order, without
// `excluding` (a standardized bundle path) unless that entry is known to
// lie on another volume than the path now does.
std::vector<Entry> presentEntries(const std::filesystem::path& handoffRoot,
                                  const std::optional<std::string>& excluding = std::nullopt,
                                  const VolumeIDReader& volumeID = {});
// The same as apps of size 0 that are not running.
std::vector<InstalledApp> apps(const std::filesystem::path& handoffRoot,
                               const std::optional<std::string>& excluding = std::nullopt,
                               const VolumeIDReader& volumeID = {});

// The entries for the bundles under `roots`, in bundle order; claims are
// copied from a known entry of the same key, version, identifier and stamp
// instead of being read again.
std::vector<Entry> seenEntries(const std::vector<std::filesystem::path>& bundles, const std::vector<std::string>& roots,
                               Date now, const std::vector<Entry>& known, const Readers& readers = {});
// Existing entries that may still be installed, replaced by seen ones of the
// same key; sorted by bundle path, then volume.
std::vector<Entry> merged(const std::vector<Entry>& existing, const std::vector<Entry>& seen,
                          const std::function<bool(const Entry&)>& mayStillBeInstalled);
// The bundle exists, or its drive is detached, or another volume is
// mounted at its root (or the volume cannot be told). An app seen running
// outside the application folders only while its bundle exists.
bool mayStillBeInstalled(const Entry& entry, const VolumeIDReader& volumeID = {});

std::vector<Entry> entries(const std::filesystem::path& handoffRoot);
std::string encoded(const std::vector<Entry>& entries);
// None when anything does not decode.
std::optional<std::vector<Entry>> decoded(const std::string& bytes);

// The outermost app bundles the running processes run from, outside the
// system's folder and the Trash, each once.
std::vector<std::filesystem::path> runningBundles();

// The UUID of the file system holding the URL, as the system's disk list
// names it; none when it cannot be told.
std::optional<std::string> volumeID(const std::filesystem::path& url);
// When the bundle's property list and signature last changed, as text; none
// when neither can be read.
std::optional<std::string> signatureStamp(const std::filesystem::path& bundle);

}  // namespace vantorel::DriveAppMemory
