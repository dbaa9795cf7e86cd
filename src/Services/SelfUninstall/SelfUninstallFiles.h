#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Trash.h"
#include "Services/SelfUninstall/SelfUninstallPolicy.h"

namespace vantorel {

// Where the application's own files are.
struct SelfUninstallPlaces {
    // The running bundle; empty when the executable lies outside one.
    std::filesystem::path bundle;
    // The identifier its property list gives; empty when it has none. It
    // judges the bundle only: the data folders carry this build's own name.
    std::string bundleIdentifier;
    SelfUninstallPolicy::DataHomes homes;
    // Holds the user defaults file.
    std::filesystem::path configHome;
    // Where a staged copy is made: on the home trash's volume, as the Trash
    // only renames and a temporary folder is often another file system.
    std::filesystem::path stagingParent;
    // Only this user's folders are moved.
    uid_t owner = 0;

    // The running process's bundle and this user's folders.
    static SelfUninstallPlaces live();
};

// The file work of the self-uninstall: settings and history to the Trash
// all or nothing (and back again when the bundle cannot follow), the bundle
// judged and moved only while it is still the judged folder. Blocking;
// run it off the main thread, one call at a time.
class SelfUninstallFiles {
public:
    explicit SelfUninstallFiles(SelfUninstallPlaces places,
                                const TrashSystemCalls& calls = TrashSystemCalls::standard(),
                                SelfUninstallPolicy::BundleProbes probes = SelfUninstallPolicy::BundleProbes::live());

    const SelfUninstallPlaces& places() const { return places_; }
    // The existing data folders, then a copy of the defaults file. None
    // when a folder is not provably ours or cannot be moved.
    std::optional<std::vector<SelfUninstallPolicy::DataItem>> dataItems() const;
    SelfUninstallDataMove moveData();
    // Puts back what the last complete data move took; true when all is back.
    bool putDataBack();

    std::optional<SelfUninstallPolicy::Refusal> appRefusal() const;
    SelfUninstallAppMove moveApp() const;

private:
    SelfUninstallPolicy::TrashedItem trash(const std::filesystem::path& item) const;
    bool putBack(const std::filesystem::path& inTrash, const std::filesystem::path& original) const;

    SelfUninstallPlaces places_;
    const TrashSystemCalls& calls_;
    SelfUninstallPolicy::BundleProbes probes_;
    std::vector<SelfUninstallPolicy::MovedItem> moved_;
};

// The user defaults removed when the application quits after its settings
// went to the Trash. Process-wide; the mark is set on the main thread and
// read at termination.
namespace SelfUninstallQuit {

void markDefaultsForRemoval(const std::filesystem::path& defaultsFile);
void unmarkDefaults();
bool clearsDefaultsOnQuit();
// Removes the marked defaults file, and its folder when that is empty, now
// and once more when the process ends: something may still write a
// default on the way out. Nothing when no file is marked.
void finishQuit();

}  // namespace SelfUninstallQuit

}  // namespace vantorel
