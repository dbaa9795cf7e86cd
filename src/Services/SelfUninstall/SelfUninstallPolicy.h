#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Services/SelfUninstall/SelfUninstallTypes.h"

// The rules of the self-uninstall: whether the bundle the application would
// move is provably the running application and may be moved, which folders
// are its own data, where other copies are, and a move of several items that
// either completes or is undone. Nothing here keeps state or throws; every
// function may run on any thread.
namespace vantorel::SelfUninstallPolicy {

// The identifier this build gives the application. Its data folders carry
// this name whatever the running bundle's property list claims, so an edited
// or foreign property list cannot point the move at another app's folders.
inline constexpr std::string_view ownBundleIdentifier = "local.vantorel.app";
// The handoff root shared with the watch agent, and the toolkit's own cache
// folder, both carry the application's name.
inline constexpr std::string_view ownFolderName = "Vantorel";
inline constexpr std::string_view translocationMarker = "/AppTranslocation/";

// ---- The bundle -------------------------------------------------------------------

// What is known about a bundle on disk.
struct BundleFacts {
    std::string path;
    bool exists = false;
    bool isDirectory = false;
    // The item at the path is itself a symbolic link.
    bool isSymbolicLink = false;
    std::optional<std::string> bundleIdentifier;
    // The bundle's main executable is the very file the running process
    // was started from (same device and inode), not a copy of it.
    bool matchesRunningSignature = false;
    bool isOnReadOnlyVolume = false;
    // It and the folder holding it can be written, and its volume has a
    // Trash that can take it.
    bool isMovable = false;
    // The bundle's identity when it was judged; it is moved only while the
    // path still names it.
    int32_t device = 0;
    uint64_t inode = 0;

    bool operator==(const BundleFacts&) const = default;
};

// The probes `readFacts` makes of the system, replaceable so tests can
// pretend a folder is not writable or no Trash is usable (tests run as root).
struct BundleProbes {
    // The executable the running process was started from, links resolved,
    // and the identity of the very file it runs (which a file later put at
    // that path does not share).
    std::function<std::optional<std::filesystem::path>()> runningExecutable;
    std::function<std::optional<std::pair<int32_t, uint64_t>>()> runningExecutableIdentity;
    std::function<bool(const std::filesystem::path&)> isWritable;
    std::function<bool(const std::filesystem::path&)> hasUsableTrash;
    std::function<bool(const std::filesystem::path&)> isOnReadOnlyVolume;

    static BundleProbes live();
};

// The bundle the running executable belongs to: three levels above the
// resolved executable when it lies in "<name>.app/Contents/MacOS/"; none for
// an executable outside a bundle.
std::optional<std::filesystem::path> runningBundle(const BundleProbes& probes = BundleProbes::live());

// Macs can run an app from a translocated copy; this platform never does,
// so no original place is ever known.
std::optional<std::filesystem::path> originalURL(const std::filesystem::path& translocated);
bool isTranslocated(std::string_view path);
// A path component is exactly ".Trash" or ".Trashes", or the path lies in
// a trash folder of the home or of a mounted volume.
bool isInTrash(const std::filesystem::path& path);

// Whether the bundle's main executable is the running process's own file.
bool matchesRunningSignature(const std::filesystem::path& bundle, const BundleProbes& probes = BundleProbes::live());
BundleFacts readFacts(const std::filesystem::path& bundle, const BundleProbes& probes = BundleProbes::live());
// None when the bundle may be moved; the first rule that applies wins.
std::optional<Refusal> evaluateApp(const BundleFacts& facts, std::string_view runningBundleIdentifier);

// ---- Other copies -------------------------------------------------------------

// The installed applications with the identifier, other than the running
// bundle and those in a Trash.
std::vector<std::filesystem::path> otherCopies(const std::filesystem::path& running,
                                               const std::string& bundleIdentifier);
// Each candidate in order, compared by its resolved path: the running
// bundle, copies in a Trash and repeats are dropped, then those that do not
// exist. Kept candidates are returned as given.
std::vector<std::filesystem::path> otherCopies(const std::vector<std::filesystem::path>& candidates,
                                               const std::filesystem::path& running,
                                               const std::function<bool(const std::filesystem::path&)>& exists);

// ---- The data -----------------------------------------------------------------

// Two or more dot-separated pieces of ASCII letters, digits and "-".
bool isValidBundleIdentifier(std::string_view identifier);

// The user's data and cache homes ($XDG_DATA_HOME, $XDG_CACHE_HOME).
struct DataHomes {
    std::filesystem::path data;
    std::filesystem::path cache;
};

// The folders of settings and history, existing or not, each path once
// (the data and cache homes may be one folder): the support folder and the
// handoff root in the data home, then the cache folder and the toolkit's
// cache folder in the cache home. Only names of this application's own.
std::vector<std::filesystem::path> dataFolders(const DataHomes& homes);
// The path (standardised) is one of `dataFolders`, directly inside a data
// or cache home, and on disk a real folder, not a link, owned by `owner`.
bool isOwnDataFolder(const std::filesystem::path& folder, const DataHomes& homes, uid_t owner);
// The user defaults file under the configuration home.
std::filesystem::path preferencesFile(const std::filesystem::path& configHome);

// One item of a settings-and-history move.
struct DataItem {
    enum class Kind {
        // The folder itself goes to the Trash.
        folder,
        // A copy goes to the Trash and the file stays: the application
        // removes it itself when it quits.
        copyOf,
    };
    Kind kind = Kind::folder;
    std::filesystem::path url;

    bool operator==(const DataItem&) const = default;
};

// What trashing one item did: whether it moved, and where it lies now when
// that is known.
struct TrashedItem {
    bool moved = false;
    std::optional<std::filesystem::path> location;
};
using TrashItem = std::function<TrashedItem(const std::filesystem::path&)>;
// Stages a copy of a file; none when it could not.
using StageCopy = std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;
// Moves an item from its place in the Trash back to where it was.
using PutBack = std::function<bool(const std::filesystem::path& inTrash, const std::filesystem::path& original)>;

// A folder that went to the Trash, and where it lies there when known.
struct MovedItem {
    std::filesystem::path original;
    std::optional<std::filesystem::path> location;
};

// Moves every item in order; at the first failure the moved folders are put
// back in reverse order: `failed` when all are back (or nothing moved),
// `failedPartly` when one could not be. An empty list is `moved`. After a
// complete move `moved` (when given) lists the folders, so they can be put
// back later.
SelfUninstallDataMove moveAllOrNothing(const std::vector<DataItem>& items, const TrashItem& trash,
                                       const StageCopy& copy, const PutBack& putBack,
                                       std::vector<MovedItem>* moved = nullptr);
// Puts the folders back, last first, trying each; true when all are back.
// A folder whose place in the Trash is unknown cannot come back.
bool putBackAll(const std::vector<MovedItem>& moved, const PutBack& putBack);

}  // namespace vantorel::SelfUninstallPolicy
